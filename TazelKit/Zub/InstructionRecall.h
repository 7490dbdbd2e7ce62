#pragma once

#include "TazelKit/Zub/ContextKind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tazel {

class UserDefaults;

// The instructions the user sent from the instruction panel, newest first, for its history menu,
// and the last one used in each writing context. Stored as one JSON document (data) under
// "zubInstructionRecallV1". Main thread only.
class InstructionRecall {
public:
    static inline const QString key = QStringLiteral("zubInstructionRecallV1");
    static constexpr qsizetype maximumEntries = 20;
    static constexpr qsizetype maximumLength = 2000;

    // The stored document: {"recent": [strings], "last": {context raw value: string}}.
    struct Record {
        QStringList recent;
        std::map<QString, QString> last;

        // Keeps the usable entries: non-blank, at most 2000 UTF-16 units, the first 20 of
        // `recent`, and in `last` only the known contexts.
        Record cleaned() const;
        QByteArray encode() const;
        // None unless both keys are present with values of their types.
        static std::optional<Record> decode(const QByteArray& document);

        friend bool operator==(const Record&, const Record&) = default;
    };

    // Loads the stored record (an unreadable one reads as empty) and cleans it; nothing is
    // written back until the next `remember`.
    explicit InstructionRecall(UserDefaults& defaults);
    InstructionRecall(const InstructionRecall&) = delete;
    InstructionRecall& operator=(const InstructionRecall&) = delete;

    const QStringList& recent() const { return record_.recent; }
    const Record& record() const { return record_; }

    // Records the instruction, trimmed, at the front of `recent` (dropping an equal older entry)
    // and as the last one of `context`, then saves. A blank or over-long instruction is ignored.
    void remember(const QString& instruction, ContextKind context);

private:
    UserDefaults& defaults_;
    Record record_;
};

} // namespace tazel
