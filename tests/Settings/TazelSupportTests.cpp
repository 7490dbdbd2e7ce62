/*
 * Checks the feedback mail link, from the text that goes into it to the call that opens it. Most
 * comparisons use the decoded query, so they test what the mail program will show, and one looks
 * at the encoded form.
 */
#include "TazelKit/Settings/TazelSupport.h"
#include "TazelKit/Support/Bundle.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tazel {
namespace {

QString decoded(const QUrl& url, const QString& item) {
    return QUrlQuery(url).queryItemValue(item, QUrl::FullyDecoded);
}

TEST(FeedbackMail, LinkNamesVersionBuildAndSystem) {
    const QUrl url = TazelSupport::feedbackURL(u"2.1"_qs, u"57"_qs, u"Debian GNU/Linux 12 (bookworm)"_qs);
    EXPECT_EQ(url.scheme(), u"mailto"_qs);
    EXPECT_EQ(url.path(), QString::fromLatin1(TazelSupport::email));
    EXPECT_EQ(decoded(url, u"subject"_qs), u"Tazel feedback"_qs);
    EXPECT_EQ(decoded(url, u"body"_qs),
              u"Tazel 2.1 (57)\nDebian GNU/Linux 12 (bookworm)\n\nApp or editor:\n\nWhat happened?\n"_qs);

    // Spaces and line breaks are percent-encoded; subject comes before body.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    // Pins the encoded form as well, because decoding would hide a space written as "+", which
    // mail programs may show literally.
    EXPECT_TRUE(encoded.startsWith(
        u"mailto:support@hethan.com?subject=Tazel%20feedback&body=Tazel%202.1%20(57)%0A"_qs))
        << encoded.toStdString();
    EXPECT_TRUE(encoded.endsWith(u"What%20happened?%0A"_qs)) << encoded.toStdString();
}

TEST(FeedbackMail, QueryDelimitersInTheSystemLineStayInTheBody) {
    const QUrl url = TazelSupport::feedbackURL(u"dev"_qs, u"0"_qs, u"OS & more=1 #x +y"_qs);
    EXPECT_EQ(decoded(url, u"subject"_qs), u"Tazel feedback"_qs);
    EXPECT_TRUE(decoded(url, u"body"_qs).startsWith(u"Tazel dev (0)\nOS & more=1 #x +y\n"_qs));
    // An unescaped "&" in the system line would start a third item, and "#" would cut the body
    // short.
    EXPECT_EQ(QUrlQuery(url).queryItems().size(), 2);
}

TEST(FeedbackMail, OpeningHandsThisBuildsLinkToTheDesktop) {
    std::vector<QUrl> opened;
    // The opener is passed in, so no mail program starts.
    EXPECT_TRUE(TazelSupport::openFeedbackMail([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    }));
    ASSERT_EQ(opened.size(), 1u);
    const QString body = decoded(opened.front(), u"body"_qs);
    EXPECT_EQ(body.section(u'\n', 0, 0),
              u"Tazel %1 (%2)"_qs.arg(Bundle::shortVersion(), Bundle::buildNumber()));
    EXPECT_EQ(body.section(u'\n', 1, 1), TazelSupport::systemVersionString());
    // The opener's answer is handed back to the caller.
    EXPECT_FALSE(TazelSupport::openFeedbackMail([](const QUrl&) { return false; }));
}

} // namespace
} // namespace tazel
