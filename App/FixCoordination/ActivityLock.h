#pragma once

namespace tazel {

// The one busy flag of the focused field. Every feature that captures, requests for or writes
// into another application's field looks at it before it starts, sets it when it starts and clears
// it on every path when it ends, so that two writers never work on one field at once. A
// cooperative flag, read and written on the main thread only; one instance per program, shared by
// reference.
class ActivityLock {
public:
    ActivityLock() = default;
    ActivityLock(const ActivityLock&) = delete;
    ActivityLock& operator=(const ActivityLock&) = delete;

    bool isBusy = false;
};

} // namespace tazel
