#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tazel {

// The busy indicator's pixel art: a 16 x 16 animation read from a JSON resource. Decoding takes
// every key with its exact type (a missing key or a wrong type fails; other keys are ignored);
// `isValid` then checks the limits of the format.
struct TazelPixelArtwork {
    int version = 0;
    int size = 0;
    int restFrame = 0;
    std::map<QString, QString> palette; // pixel key -> "#RRGGBB"
    std::vector<std::vector<QString>> frames;
    std::vector<int> sequence;
    std::vector<double> durations; // milliseconds per sequence step

    // The artwork in the bytes, or none when they do not decode as one (no limits checked).
    static std::optional<TazelPixelArtwork> decode(const QByteArray& json);
    // The artwork in the bytes when it decodes and is valid; none otherwise.
    static std::optional<TazelPixelArtwork> load(const QByteArray& json);
    // The program's own artwork resource, read and checked once per process; null when the resource
    // is missing or invalid.
    static std::shared_ptr<const TazelPixelArtwork> bundled();
    // Where the bundled artwork is read from.
    static QString resourcePath();

    bool isValid() const;
    // One entry per sequence step plus a final 1: the share of the whole cycle before each step.
    std::vector<double> keyTimes() const;
    // The whole cycle in seconds.
    double cycleSeconds() const;
    // One image per frame, in frame order. With `highContrast` the outline key "o" draws in a
    // strong ink for the given appearance.
    std::vector<QImage> images(bool highContrast, bool dark) const;

    // A palette entry of the form "#" and six hexadecimal digits, as a 24-bit number.
    static std::optional<quint32> parseColour(const QString& entry);
};

} // namespace tazel
