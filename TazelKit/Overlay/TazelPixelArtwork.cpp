/*
 * Turns JSON bytes into pixel-art frames with their timing. decode() checks structure and types,
 * isValid() then checks ranges and cross-references, and load() joins the two so that its callers
 * get artwork whose frame indices are in range. bundled() runs that path once on the built-in
 * resource and shares the immutable result. From the decoded lists, keyTimes() and cycleSeconds()
 * derive the timing and images() rasterises the frames.
 */
#include "TazelKit/Overlay/TazelPixelArtwork.h"

#include "TazelKit/Overlay/OverlayResources.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <set>

namespace tazel {

namespace {

constexpr int artworkVersion = 1;
constexpr int artworkSize = 16;
constexpr int maximumFrames = 64;
constexpr int maximumSteps = 128;
constexpr double shortestStep = 80;
constexpr double longestStep = 2000;

// Accepts a JSON number only when it is whole and fits an int: 16 passes, 16.5 and the string "16"
// give none. The range test has to come before the cast, since converting an out-of-range double
// to int is undefined.
std::optional<int> integer(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number ||
        number < static_cast<double>(std::numeric_limits<int>::min()) ||
        number > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// The keys must equal one of the two sets exactly, so a palette with "g" but no "l" fails, as does
// one with an extra key.
bool isPaletteKeySet(const std::map<QString, QString>& palette) {
    static const std::set<QString> plain{"o", "s", "b", "h"};
    static const std::set<QString> withLeaves{"o", "s", "b", "h", "g", "l"};
    std::set<QString> keys;
    for (const auto& [key, value] : palette) {
        keys.insert(key);
    }
    return keys == plain || keys == withLeaves;
}

} // namespace

std::optional<quint32> TazelPixelArtwork::parseColour(const QString& entry) {
    if (entry.size() != 7 || entry.front() != u'#') {
        return std::nullopt;
    }
    // Builds the number from the most significant digit down, in either letter case: "#0a10FF"
    // gives 0x0A10FF, which is 659711.
    quint32 value = 0;
    for (const QChar c : entry.mid(1)) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<quint32>(digit);
    }
    return value;
}

// Stops at the first value of the wrong type and returns no partial artwork. Row lengths, colour
// syntax and index ranges are not looked at here, so a decoded result can still fail isValid().
std::optional<TazelPixelArtwork> TazelPixelArtwork::decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    TazelPixelArtwork artwork;

    // A missing key reads as an undefined value, which fails the same type test as a wrong type;
    // the lookups further down rely on this too.
    const auto version = integer(object.value(u"version"));
    const auto size = integer(object.value(u"size"));
    const auto restFrame = integer(object.value(u"restFrame"));
    if (!version || !size || !restFrame) {
        return std::nullopt;
    }
    artwork.version = *version;
    artwork.size = *size;
    artwork.restFrame = *restFrame;

    const QJsonValue palette = object.value(u"palette");
    if (!palette.isObject()) {
        return std::nullopt;
    }
    const QJsonObject paletteObject = palette.toObject();
    for (auto it = paletteObject.begin(); it != paletteObject.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        artwork.palette[it.key()] = it.value().toString();
    }

    const QJsonValue frames = object.value(u"frames");
    if (!frames.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& frame : frames.toArray()) {
        if (!frame.isArray()) {
            return std::nullopt;
        }
        std::vector<QString> rows;
        for (const QJsonValue& row : frame.toArray()) {
            if (!row.isString()) {
                return std::nullopt;
            }
            rows.push_back(row.toString());
        }
        artwork.frames.push_back(std::move(rows));
    }

    const QJsonValue sequence = object.value(u"sequence");
    if (!sequence.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& step : sequence.toArray()) {
        const auto index = integer(step);
        if (!index) {
            return std::nullopt;
        }
        artwork.sequence.push_back(*index);
    }

    const QJsonValue durations = object.value(u"durations");
    if (!durations.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& duration : durations.toArray()) {
        if (!duration.isDouble()) {
            return std::nullopt;
        }
        artwork.durations.push_back(duration.toDouble());
    }
    return artwork;
}

std::optional<TazelPixelArtwork> TazelPixelArtwork::load(const QByteArray& json) {
    auto artwork = decode(json);
    if (!artwork || !artwork->isValid()) {
        return std::nullopt;
    }
    return artwork;
}

QString TazelPixelArtwork::resourcePath() {
    return QStringLiteral(":/tazel/TazelLoader.json");
}

std::shared_ptr<const TazelPixelArtwork> TazelPixelArtwork::bundled() {
    // The static is initialised on first use, and C++ makes concurrent first callers wait for it.
    // A failure is kept as well: null is returned again without a second read.
    static const std::shared_ptr<const TazelPixelArtwork> shared = []() {
        ensureOverlayResources();
        QFile file(resourcePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::shared_ptr<const TazelPixelArtwork>();
        }
        auto artwork = load(file.readAll());
        return artwork ? std::make_shared<const TazelPixelArtwork>(std::move(*artwork))
                       : std::shared_ptr<const TazelPixelArtwork>();
    }();
    return shared;
}

bool TazelPixelArtwork::isValid() const {
    if (version != artworkVersion || size != artworkSize) {
        return false;
    }
    if (!isPaletteKeySet(palette)) {
        return false;
    }
    for (const auto& [key, value] : palette) {
        if (!parseColour(value)) {
            return false;
        }
    }
    // The frame count is settled first because the rest frame and the sequence are both checked
    // against it. Their entries are zero-based, so with 3 frames only 0 to 2 pass.
    const int frameCount = static_cast<int>(frames.size());
    if (frameCount < 1 || frameCount > maximumFrames) {
        return false;
    }
    if (restFrame < 0 || restFrame >= frameCount) {
        return false;
    }
    for (const auto& frame : frames) {
        if (static_cast<int>(frame.size()) != size) {
            return false;
        }
        for (const QString& row : frame) {
            if (row.size() != size) {
                return false;
            }
            for (const QChar c : row) {
                // A dot marks a transparent pixel and needs no palette entry.
                if (c != u'.' && !palette.contains(QString(c))) {
                    return false;
                }
            }
        }
    }
    // Steps and durations are parallel lists, so unequal lengths would leave a step without a time
    // or a time without a step.
    if (sequence.empty() || static_cast<int>(sequence.size()) > maximumSteps ||
        sequence.size() != durations.size()) {
        return false;
    }
    for (const int index : sequence) {
        if (index < 0 || index >= frameCount) {
            return false;
        }
    }
    for (const double duration : durations) {
        // NaN would slip past both comparisons, so finiteness is tested separately.
        if (!std::isfinite(duration) || duration < shortestStep || duration > longestStep) {
            return false;
        }
    }
    return true;
}

std::vector<double> TazelPixelArtwork::keyTimes() const {
    double total = 0;
    for (const double duration : durations) {
        total += duration;
    }
    std::vector<double> times;
    double before = 0;
    for (const double duration : durations) {
        // Each entry is the time before the step divided by the total: durations 100, 300 and 100
        // give 0, 0.2, 0.8 and then the closing 1. A total of zero gives 0 instead of dividing by
        // it.
        times.push_back(total > 0 ? before / total : 0);
        before += duration;
    }
    times.push_back(1);
    return times;
}

double TazelPixelArtwork::cycleSeconds() const {
    double total = 0;
    for (const double duration : durations) {
        total += duration;
    }
    return total / 1000;
}

// Also copes with artwork that was decoded but not validated: a frame that cannot be drawn
// completely is left out. The result may then be shorter than `frames` and its indices no longer
// match, which a caller can detect by comparing the sizes.
std::vector<QImage> TazelPixelArtwork::images(bool highContrast, bool dark) const {
    std::vector<QImage> result;
    for (const auto& frame : frames) {
        if (size <= 0 || static_cast<int>(frame.size()) != size) {
            continue;
        }
        QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull()) {
            continue;
        }
        bool complete = true;
        for (int y = 0; y < size && complete; ++y) {
            const QString& row = frame[static_cast<size_t>(y)];
            uchar* line = image.scanLine(y);
            for (int x = 0; x < size; ++x) {
                uchar* pixel = line + x * 4;
                // A row shorter than the size is filled out with transparent pixels, and
                // characters beyond the size are ignored.
                const QString key = x < row.size() ? QString(row[x]) : QStringLiteral(".");
                if (key == u".") {
                    pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                    continue;
                }
                QString entry = palette.contains(key) ? palette.at(key) : QString();
                if (highContrast && key == u"o") {
                    entry = dark ? QStringLiteral("#ffe9ad") : QStringLiteral("#743012");
                }
                const auto value = parseColour(entry);
                if (!value) {
                    // The break leaves only this row; the flag ends the outer loop and drops the
                    // whole frame.
                    complete = false;
                    break;
                }
                // This format stores red, green, blue, alpha in byte order on every platform.
                // "#743012" becomes 116, 48, 18, 255, and at full alpha the premultiplied values
                // equal the plain ones.
                pixel[0] = static_cast<uchar>((*value >> 16) & 255);
                pixel[1] = static_cast<uchar>((*value >> 8) & 255);
                pixel[2] = static_cast<uchar>(*value & 255);
                pixel[3] = 255;
            }
        }
        if (complete) {
            result.push_back(std::move(image));
        }
    }
    return result;
}

} // namespace tazel
