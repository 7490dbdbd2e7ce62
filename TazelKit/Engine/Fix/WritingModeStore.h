#pragma once

#include "Platform/UserDefaults.h"
#include "TazelKit/Engine/Fix/WritingMode.h"
#include "TazelKit/Support/Published.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace tazel {

// The default writing mode and per-application overrides, resolved for a bundle identifier,
// published on every change and persisted as one JSON document under "writingModes.v1". When
// that document is missing or undecodable, the selection is migrated from the old default
// action stored under "defaultHotkeyAction". Main thread only.
class WritingModeStore {
public:
    struct Selection {
        WritingMode defaultMode = WritingMode::message;
        std::map<QString, WritingMode> overrides;

        friend bool operator==(const Selection&, const Selection&) = default;
    };

    static inline const QString defaultsKey = QStringLiteral("writingModes.v1");

    explicit WritingModeStore(UserDefaults& defaults);
    WritingModeStore(const WritingModeStore&) = delete;
    WritingModeStore& operator=(const WritingModeStore&) = delete;

    // Fires before every change of the selection.
    const Signal<>& objectWillChange() const { return objectWillChange_; }
    // The selection and its publisher (a subscriber hears the current value at once).
    const Selection& selection() const { return selection_.value(); }
    const Published<Selection>& selectionPublisher() const { return selection_; }

    WritingMode defaultMode() const { return selection().defaultMode; }
    const std::map<QString, WritingMode>& overrides() const { return selection().overrides; }
    // Counts effective changes of the selection since construction.
    std::uint64_t revision() const { return revision_; }

    // The application's override, else the default mode.
    WritingMode mode(const std::optional<QString>& bundleID) const;
    // Sets or (with none) removes the application's override; an empty identifier changes
    // nothing. Returns whether the selection changed.
    bool set(std::optional<WritingMode> mode, const QString& bundleID);
    // Makes `mode` the default, keeping every override.
    void setDefault(WritingMode mode);

    // The "writingModes.v1" document.
    static QByteArray encode(const Selection& selection);
    static std::optional<Selection> decode(const QByteArray& document);

private:
    bool update(Selection candidate);
    void persist();

    UserDefaults& defaults_;
    Signal<> objectWillChange_;
    Published<Selection> selection_;
    std::uint64_t revision_ = 0;
};

} // namespace tazel
