#include "controls/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

namespace sorbelin {

bool UseQtTranslation(bool french) {
  // one translator for the process, owned by the application: the guarded pointer forgets
  // it when the application that owned it has gone (window tests make several)
  static QPointer<QTranslator> translator;
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  if (!french) return false;
  auto loaded = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!loaded->load(QStringLiteral("qtbase_fr"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  translator = loaded.release();
  QCoreApplication::installTranslator(translator.data());
  return true;
}

}  // namespace sorbelin
