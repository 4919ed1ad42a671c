/*
 * Finds the logo picture for the user's language and wraps it in a one-pixel white frame inside a
 * QSplashScreen centred on the primary screen. ShowSplash shows it for a while, running a local
 * event loop during the wait. CreateSplash gives nullptr when the file does not load as a picture,
 * and ShowSplash then shows nothing and answers false. The settings object is read only once it
 * has been created.
 */
#include "shell/windows/Splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "framework/MxCommandLine.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/U_Global.h"

namespace sorbelin {

std::string SplashFileName() {
  std::string root = RootDir();
  // Before the settings exist, the English logo name is used.
  std::string code = GlobalCreated() ? Global().LanguageCode() : std::string("En");
  std::string name = Format("LOGO%s.BMP", code);
  // Without an installation directory the bare name is returned, so QPixmap resolves it against
  // the current directory.
  if (root.empty()) return name;
  return PathIgnoringCase(root, name);
}

std::unique_ptr<QSplashScreen> CreateSplash(const std::string& title) {
  QPixmap logo(QString::fromStdString(SplashFileName()));
  // Both a missing file and a file that is not a picture give a null pixmap.
  if (logo.isNull()) return nullptr;
  // white, with the picture at (1, 1): a one-pixel frame around it
  QPixmap framed(logo.width() + 2, logo.height() + 2);
  framed.fill(Qt::white);
  {
    QPainter painter(&framed);
    painter.drawPixmap(1, 1, logo);
  }
  auto splash = std::make_unique<QSplashScreen>(framed);
  splash->setObjectName(QStringLiteral("fmSplash"));
  splash->setWindowTitle(QGuiApplication::applicationDisplayName());
  auto* label = new QLabel(QString::fromStdString(title), splash.get());
  label->setObjectName(QStringLiteral("laTitle"));
  label->hide();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->geometry();
    splash->move(area.x() + (area.width() - framed.width()) / 2,
                 area.y() + (area.height() - framed.height()) / 2);
  }
  return splash;
}

bool ShowSplash(const std::string& title, int milliseconds) {
  if (IsSilentStart()) return false;
  std::unique_ptr<QSplashScreen> splash = CreateSplash(title);
  if (!splash) return false;
  splash->show();
  // repaint paints at once instead of waiting for the event loop. With zero or fewer milliseconds,
  // the splash is destroyed again as soon as the function returns.
  splash->repaint();
  if (milliseconds > 0) {
    // The local loop keeps events running during the wait. The timer is parented to the loop, so
    // it can only quit this loop.
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
  }
  return true;
}

}  // namespace sorbelin
