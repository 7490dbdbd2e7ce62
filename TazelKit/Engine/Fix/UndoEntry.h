#pragma once

// An entry keeps the capture it was written over (field, application, range) to write it back.
#include "TazelKit/TextAccess/TextCapture.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace tazel {

// One edit the program wrote into another application's field, kept so that the user can take it
// back. Copies of an entry are the same entry: they share its identity, which no other entry has.
class UndoEntry {
public:
    // Which kind of edit wrote it: the classic fix and always-on checking, an automatic edit, or
    // the instruction panel.
    enum class Origin { legacy, automatic, instruction };

    UndoEntry(QString original, QString result, TextCapture capture,
              std::chrono::system_clock::time_point timestamp, bool usesDiff, Origin origin);

    Origin origin() const { return origin_; }
    // Whether the edit was written as the hunks of a diff rather than a replacement of the text.
    bool usesDiff() const { return usesDiff_; }
    const QString& original() const { return original_; }
    const QString& result() const { return result_; }
    const TextCapture& capture() const { return capture_; }
    std::chrono::system_clock::time_point timestamp() const { return timestamp_; }

    // Whether two values are copies of one entry.
    bool isSameEntry(const UndoEntry& other) const { return identity_ == other.identity_; }

private:
    Origin origin_;
    bool usesDiff_;
    QString original_;
    QString result_;
    TextCapture capture_;
    std::chrono::system_clock::time_point timestamp_;
    std::uint64_t identity_;
};

} // namespace tazel
