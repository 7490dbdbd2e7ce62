#pragma once

#include "Platform/InputEvent.h"

#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace tazel {

// Tells this program's own synthetic keys apart from everybody else's. XTest events carry no data
// of the poster, and every XTest client's keys come from the same device, so the keys this program
// posts are counted: each press and release posted is expected back, in order per key, as a raw
// event of the XTest device, and the first such event of that key and direction is claimed as
// ours with the origin tag it was posted with. Keys another XTest client types meanwhile on other
// keys stay the user's; on the same key the two are told apart by order only.
class SyntheticKeyLedger {
public:
    // What a posted key carries: its origin tag and the modifier flags it was posted with.
    struct Mark {
        qint64 tag = 0;
        EventFlags flags = 0;
    };

    void expect(quint8 keycode, bool press, Mark mark);
    // The mark of our own event of this key and direction, if one was expected; consumes it.
    std::optional<Mark> claim(quint8 keycode, bool press);
    bool empty() const { return expected_.empty(); }

private:
    std::map<std::pair<quint8, bool>, std::deque<Mark>> expected_;
};

} // namespace tazel
