/*
 * Builds a prefilled feedback mail link from the version, build and system strings, then passes it
 * to a caller-supplied opener. Nothing is kept between calls.
 */
#include "TazelKit/Settings/TazelSupport.h"

#include "TazelKit/Support/Bundle.h"

#include <QDesktopServices>
#include <QSysInfo>
#include <QUrlQuery>

namespace tazel::TazelSupport {

QUrl feedbackURL(const QString& shortVersion, const QString& buildNumber, const QString& systemVersion) {
    // Version "1.2" and build "34" give the first line "Tazel 1.2 (34)"; the system string follows
    // on the second.
    const QString body = QStringLiteral("Tazel ") + shortVersion + QStringLiteral(" (") + buildNumber +
                         QStringLiteral(")\n") + systemVersion +
                         QStringLiteral("\n\nApp or editor:\n\nWhat happened?\n");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Tazel feedback"));
    query.addQueryItem(QStringLiteral("body"), body);

    QUrl url;
    // A mailto link has no host, so the address goes in as the path.
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(email));
    url.setQuery(query);
    return url;
}

QUrl feedbackURL() {
    return feedbackURL(Bundle::shortVersion(), Bundle::buildNumber(), systemVersionString());
}

bool openFeedbackMail(const UrlOpener& open) {
    // An empty `open` throws std::bad_function_call.
    return open(feedbackURL());
}

QString systemVersionString() {
    return QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() +
           QStringLiteral(")");
}

UrlOpener desktopUrlOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

} // namespace tazel::TazelSupport
