#include "controls/WindowCommands.h"

#include <QMetaObject>

namespace sorbelin {

std::string SenderClassName(const QObject* sender) {
  return sender ? std::string(sender->metaObject()->className()) : std::string();
}

}  // namespace sorbelin
