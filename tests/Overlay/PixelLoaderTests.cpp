/*
 * Checks the pixel artwork from its JSON form to the running loader. The artwork tests load the
 * bundled file or a small handmade one, break or extend single values, and compare the derived key
 * times and images. The loader tests then put the views into real windows and check when the
 * animation runs and which frame is left standing when it does not. Window changes reach the view
 * through the event loop, so these tests process events before asking it to reconcile.
 */
#include "TazelKit/Overlay/OverlayResources.h"
#include "TazelKit/Overlay/TazelLoader.h"
#include "TazelKit/Overlay/TazelPixelArtwork.h"
#include "TazelKit/Overlay/TazelPixelLoaderView.h"
#include "tests/Common/FakeDisplayPreferences.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace tazel {
namespace {

QJsonObject bundledJson() {
    ensureOverlayResources();
    QFile file(TazelPixelArtwork::resourcePath());
    // A non-void function cannot use ASSERT. If the file fails to open, the result is an empty
    // object, and the load check in the calling test stops there.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray bytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson();
}

QJsonArray repeated(const QJsonValue& value, int count) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        array.append(value);
    }
    return array;
}

// A small valid artwork: two frames, both outlined with "o", played for 100, 300 and 100 ms.
QJsonObject smallArtwork() {
    // Only the top left pixel is drawn; every other cell is a transparent dot. The image test
    // relies on this when it reads pixels (0, 0) and (1, 0).
    QJsonArray frame;
    frame.append(QStringLiteral("o...............").leftJustified(16, u'.'));
    for (int i = 1; i < 16; ++i) {
        frame.append(QString(16, u'.'));
    }
    return QJsonObject{
        {"version", 1},
        {"size", 16},
        {"restFrame", 1},
        {"palette", QJsonObject{{"o", "#102030"}, {"s", "#000000"}, {"b", "#000000"}, {"h", "#000000"}}},
        {"frames", QJsonArray{frame, frame}},
        {"sequence", QJsonArray{0, 1, 0}},
        {"durations", QJsonArray{100, 300, 100}},
    };
}

TEST(TazelPixelArtwork, TheBundledArtworkIsValid) {
    const auto artwork = TazelPixelArtwork::bundled();
    ASSERT_TRUE(artwork);
    EXPECT_TRUE(artwork->isValid());
    // There is one image per distinct frame, not one per step of the sequence.
    EXPECT_EQ(artwork->images(false, false).size(), artwork->frames.size());
}

TEST(TazelPixelArtwork, RejectsEveryBrokenLimit) {
    using Edit = std::function<void(QJsonObject&)>;
    const auto setPalette = [](QJsonObject& o, const QString& key, const QString& value) {
        // toObject() returns a copy, so the edited palette has to be written back; without that
        // the document would stay valid. The array edits below follow the same pattern.
        QJsonObject palette = o["palette"].toObject();
        palette[key] = value;
        o["palette"] = palette;
    };
    const auto firstFrameRow = [](QJsonObject& o, const QString& row) {
        QJsonArray frames = o["frames"].toArray();
        QJsonArray frame = frames[0].toArray();
        // Row 3 stands for any row. The unknown-character case passes 15 dots plus one letter, so
        // the length is right and only the letter is wrong.
        frame[3] = row;
        frames[0] = frame;
        o["frames"] = frames;
    };
    const std::vector<std::pair<const char*, Edit>> cases = {
        {"version 2", [](QJsonObject& o) { o["version"] = 2; }},
        {"size 32", [](QJsonObject& o) { o["size"] = 32; }},
        {"version as text", [](QJsonObject& o) { o["version"] = "1"; }},
        {"fractional rest frame", [](QJsonObject& o) { o["restFrame"] = 0.5; }},
        {"missing durations", [](QJsonObject& o) { o.remove("durations"); }},
        {"seventh palette key", [&](QJsonObject& o) { setPalette(o, "x", "#000000"); }},
        {"five palette keys",
         [](QJsonObject& o) {
             // Relies on the bundled palette having the key "l". If it were missing, nothing would
             // be removed, the artwork would still load and this case would fail.
             QJsonObject palette = o["palette"].toObject();
             palette.remove("l");
             o["palette"] = palette;
         }},
        {"three-digit colour", [&](QJsonObject& o) { setPalette(o, "o", "#abc"); }},
        {"colour without number sign", [&](QJsonObject& o) { setPalette(o, "o", "9C3F16"); }},
        {"colour not hexadecimal", [&](QJsonObject& o) { setPalette(o, "o", "#9C3F1G"); }},
        {"65 frames", [](QJsonObject& o) { o["frames"] = repeated(o["frames"].toArray()[0], 65); }},
        {"no frames", [](QJsonObject& o) { o["frames"] = QJsonArray{}; }},
        {"rest frame out of range", [](QJsonObject& o) { o["restFrame"] = o["frames"].toArray().size(); }},
        {"row of 15", [&](QJsonObject& o) { firstFrameRow(o, QString(15, u'.')); }},
        {"unknown character", [&](QJsonObject& o) { firstFrameRow(o, QString(15, u'.') + u'z'); }},
        {"frame of 15 rows",
         [](QJsonObject& o) {
             QJsonArray frames = o["frames"].toArray();
             QJsonArray frame = frames[0].toArray();
             frame.removeLast();
             frames[0] = frame;
             o["frames"] = frames;
         }},
        {"129 steps",
         [](QJsonObject& o) {
             // Both lists grow together and hold valid values, so the number of steps is the only
             // thing wrong.
             o["sequence"] = repeated(0, 129);
             o["durations"] = repeated(100, 129);
         }},
        {"sequence index out of range",
         [](QJsonObject& o) {
             QJsonArray sequence = o["sequence"].toArray();
             // The number of frames is the first index past the end, whatever the bundled artwork
             // contains.
             sequence[0] = o["frames"].toArray().size();
             o["sequence"] = sequence;
         }},
        {"duration 79",
         [](QJsonObject& o) {
             QJsonArray durations = o["durations"].toArray();
             // The values 79 and 2001 each replace a single duration, so one bad step is enough to
             // reject the whole artwork.
             durations[0] = 79;
             o["durations"] = durations;
         }},
        {"duration 2001",
         [](QJsonObject& o) {
             QJsonArray durations = o["durations"].toArray();
             durations[0] = 2001;
             o["durations"] = durations;
         }},
        {"one duration fewer",
         [](QJsonObject& o) {
             QJsonArray durations = o["durations"].toArray();
             // The sequence keeps its length, so its last step has no duration.
             durations.removeLast();
             o["durations"] = durations;
         }},
    };
    const QJsonObject valid = bundledJson();
    // The unedited document must load after the same conversion to bytes; otherwise every
    // rejection below could pass for an unrelated reason.
    ASSERT_TRUE(TazelPixelArtwork::load(bytes(valid)));
    for (const auto& [name, edit] : cases) {
        // Each case edits a fresh copy, so faults do not add up from one case to the next.
        QJsonObject broken = valid;
        edit(broken);
        EXPECT_FALSE(TazelPixelArtwork::load(bytes(broken))) << name;
    }
    EXPECT_FALSE(TazelPixelArtwork::load("not json"));
    // This is well-formed JSON, but its root is an array where an object is needed.
    EXPECT_FALSE(TazelPixelArtwork::load("[1, 2]"));
}

TEST(TazelPixelArtwork, AcceptsBothPaletteKeySets) {
    // The small artwork has the four keys o, s, b and h; adding g and l makes the full set of six.
    // Sets of five or seven keys are rejected in the test above.
    QJsonObject four = smallArtwork();
    EXPECT_TRUE(TazelPixelArtwork::load(bytes(four)));
    QJsonObject six = four;
    QJsonObject palette = six["palette"].toObject();
    palette["g"] = "#00ff00";
    palette["l"] = "#eeeeee";
    six["palette"] = palette;
    EXPECT_TRUE(TazelPixelArtwork::load(bytes(six)));
    // Keys that no pixel uses are ignored beside the known ones.
    six["comment"] = "drawn by hand";
    // The tolerance is for members beside the palette; an extra key inside it still makes the
    // artwork invalid.
    EXPECT_TRUE(TazelPixelArtwork::load(bytes(six)));
}

TEST(TazelPixelArtwork, KeyTimesShareTheCycle) {
    const auto artwork = TazelPixelArtwork::load(bytes(smallArtwork()));
    ASSERT_TRUE(artwork);
    // The steps start at 0, 100 and 400 of 500 ms, which gives 0, 0.2 and 0.8; a closing 1 makes
    // one entry more than there are steps. The vectors are compared exactly, so a different order
    // of arithmetic could fail by rounding.
    const std::vector<double> expected{0, 0.2, 0.8, 1};
    EXPECT_EQ(artwork->keyTimes(), expected);
    EXPECT_DOUBLE_EQ(artwork->cycleSeconds(), 0.5);
}

TEST(TazelPixelArtwork, OutlineColourFollowsContrastAndAppearance) {
    const auto artwork = TazelPixelArtwork::load(bytes(smallArtwork()));
    ASSERT_TRUE(artwork);
    struct Case {
        bool contrast, dark;
        QColor outline;
    };
    // Without contrast the palette's own outline colour is used and the dark flag has no effect.
    // With contrast a fixed colour replaces it, one for light and one for dark.
    const Case cases[] = {
        {false, false, QColor(0x10, 0x20, 0x30)},
        {false, true, QColor(0x10, 0x20, 0x30)},
        {true, false, QColor(0x74, 0x30, 0x12)},
        {true, true, QColor(0xff, 0xe9, 0xad)},
    };
    for (const auto& c : cases) {
        const auto images = artwork->images(c.contrast, c.dark);
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0].pixelColor(0, 0), c.outline) << c.contrast << c.dark;
        EXPECT_EQ(images[0].pixelColor(1, 0).alpha(), 0);
    }
}

struct LoaderFixture : ::testing::Test {
    std::shared_ptr<test::FakeDisplayPreferences> preferences =
        std::make_shared<test::FakeDisplayPreferences>();
    std::shared_ptr<const TazelPixelArtwork> artwork = TazelPixelArtwork::bundled();
};

TEST_F(LoaderFixture, WithoutArtworkShowsTheStillSymbol) {
    // A null artwork is a supported input: the loader makes no pixel view but still reports its
    // 16-point size.
    TazelLoader loader(true, preferences, nullptr);
    EXPECT_EQ(loader.pixelView(), nullptr);
    EXPECT_EQ(loader.sizeHint(), QSize(16, 16));
}

TEST_F(LoaderFixture, AnimatesOnlyWhileVisibleAndAllowed) {
    struct Case {
        bool animating, reduceMotion, expectAnimating;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        // Set before the loader is built, so its first decision already sees the preference.
        preferences->reduceMotionValue = c.reduceMotion;
        QWidget window;
        // The window owns the loader and deletes it at the end of each round.
        auto* loader = new TazelLoader(c.animating, preferences, artwork, &window);
        window.show();
        QApplication::processEvents();
        loader->update();
        ASSERT_NE(loader->pixelView(), nullptr);
        EXPECT_EQ(loader->pixelView()->isAnimating(), c.expectAnimating) << c.animating << c.reduceMotion;
        if (!c.expectAnimating) {
            // A loader that may not animate shows the artwork's rest frame, not whichever frame
            // comes first.
            EXPECT_EQ(loader->pixelView()->currentFrame(), artwork->restFrame);
        }
    }
}

TEST_F(LoaderFixture, StopsWhenItsWindowGoesAwayAndResumesWhenBack) {
    QWidget window;
    auto* view = new TazelPixelLoaderView(artwork, &window);
    window.show();
    QApplication::processEvents();
    // Being visible is not taken on trust from the show call; reconcile() compares the present
    // window state with the animation and starts or stops it.
    view->reconcile();
    ASSERT_TRUE(view->isAnimating());

    // Minimising leaves the view itself unhidden, so the state of its window has to count as well.
    window.showMinimized();
    QApplication::processEvents();
    view->reconcile();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->currentFrame(), artwork->restFrame);

    window.showNormal();
    QApplication::processEvents();
    view->reconcile();
    EXPECT_TRUE(view->isAnimating());

    view->hide();
    // Hiding the view stops the animation directly, with no reconcile() in between.
    EXPECT_FALSE(view->isAnimating());

    // A new style starts again from the still frame of that style.
    view->show();
    view->reconcile();
    ASSERT_TRUE(view->isAnimating());
    view->setStyle(TazelPixelLoaderView::Style::contrastDark);
    // Changing the style stops the animation and returns to the rest frame; no reconcile() has run
    // since, so it is still standing here.
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->currentFrame(), artwork->restFrame);
}

} // namespace
} // namespace tazel
