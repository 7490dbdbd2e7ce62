#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace tazel::TazelSupport {

// The address that feedback mail goes to.
inline constexpr const char* email = "support@hethan.com";

// The feedback mail link: a "mailto" link to `email` with the subject "Tazel feedback" and a body
// that names the program's version and build and the operating system, then asks two questions.
QUrl feedbackURL(const QString& shortVersion, const QString& buildNumber, const QString& systemVersion);
// The same for this build and this machine, made anew at every call.
QUrl feedbackURL();

// The operating system's version as the process reports it (distribution and kernel).
QString systemVersionString();

// Hands a link to the desktop, which opens it in the user's application for it; returns whether
// the desktop took it. Tests pass their own.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener desktopUrlOpener();

// Opens the feedback mail in the user's mail application; returns whether the desktop took it.
bool openFeedbackMail(const UrlOpener& open = desktopUrlOpener());

} // namespace tazel::TazelSupport
