// The splash window of a program's start: the installation's logo picture for the
// user's language (LOGOEn.BMP, LOGOFr.BMP in the installation directory) in a white
// window without border, a one-pixel frame around it, centred on the screen. No logo
// file, no splash; the silent start switches (/SRV, /NOSPLASH, /REGSERVER) skip it.
#pragma once

#include <QSplashScreen>
#include <memory>
#include <string>

namespace sorbelin {

// How long the splash stays, unless the program asks otherwise.
inline constexpr int kSplashMilliseconds = 3000;

// Format("%sLOGO%s.BMP", RootDir, LanguageCode), the file found without regard to case.
std::string SplashFileName();

// The splash window for the logo file, captioned with the application title; `title`
// goes to a label that stays invisible. nullptr when the file does not exist or is no
// picture.
std::unique_ptr<QSplashScreen> CreateSplash(const std::string& title);

// Unless the start is silent: the splash shown and painted at once, left for
// `milliseconds` (the windows' events run meanwhile), then destroyed. True when shown.
bool ShowSplash(const std::string& title, int milliseconds = kSplashMilliseconds);

}  // namespace sorbelin
