#pragma once

#include "TazelKit/Overlay/HUDModel.h"

#include <QWidget>

#include <memory>

namespace tazel {

class DisplayPreferences;

// The HUD's content for one state: the 16-point loader with 9 points of room on every edge for
// the working state (no surface behind it), or a message row on the overlay surface.
namespace HUDView {

inline constexpr double maximumTextWidth = 240;
inline constexpr double textPoints = 11;
inline constexpr double symbolPoints = 9;
inline constexpr double lineSpacing = 2;
inline constexpr double minimumRowHeight = 16;

std::unique_ptr<QWidget> make(const HUDModel::State& state,
                              std::shared_ptr<const DisplayPreferences> preferences);

// The symbol image drawn for a message's symbol name: any "checkmark…" draws the plain checkmark.
QString displayedSymbol(const QString& symbol);
// Whether a message draws the confirmed surface.
bool isConfirmation(const std::optional<QString>& symbol);

} // namespace HUDView

} // namespace tazel
