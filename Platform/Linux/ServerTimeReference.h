#pragma once

#include <QtGlobal>

namespace tazel {

// One moment read on two clocks: the X server's, in milliseconds as its events carry them (32 bits
// that wrap every 49.7 days), and the program's, in seconds. Places an event's server time on the
// program's clock, also across a wrap.
struct ServerTimeReference {
    quint32 serverTime = 0;
    double programTime = 0;

    double programTimeOf(quint32 eventTime) const {
        return programTime + static_cast<qint32>(eventTime - serverTime) / 1000.0;
    }
};

} // namespace tazel
