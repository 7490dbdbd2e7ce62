/*
 * Builds an entry from its parts and gives each newly constructed one a fresh number; copying
 * carries that number along.
 */
#include "TazelKit/Engine/Fix/UndoEntry.h"

#include <atomic>

namespace tazel {

namespace {

std::uint64_t nextIdentity() {
    // Atomic, so two threads never draw the same number; the first is 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

UndoEntry::UndoEntry(QString original, QString result, TextCapture capture,
                     std::chrono::system_clock::time_point timestamp, bool usesDiff, Origin origin)
    : origin_(origin)
    , usesDiff_(usesDiff)
    , original_(std::move(original))
    , result_(std::move(result))
    , capture_(std::move(capture))
    , timestamp_(timestamp)
    , identity_(nextIdentity()) {
}

} // namespace tazel
