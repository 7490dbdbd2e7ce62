/*
 * Keeps one first-in, first-out queue of marks for each pair of keycode and direction.
 */
#include "Platform/Linux/SyntheticKeyLedger.h"

namespace tazel {

void SyntheticKeyLedger::expect(quint8 keycode, bool press, Mark mark) {
    expected_[{keycode, press}].push_back(mark);
}

std::optional<SyntheticKeyLedger::Mark> SyntheticKeyLedger::claim(quint8 keycode, bool press) {
    const auto found = expected_.find({keycode, press});
    if (found == expected_.end()) {
        return std::nullopt;
    }
    const Mark mark = found->second.front();
    found->second.pop_front();
    // A drained queue is removed at once, so a queue found in the map has a front to take and
    // empty() is true when nothing is expected.
    if (found->second.empty()) {
        expected_.erase(found);
    }
    return mark;
}

} // namespace tazel
