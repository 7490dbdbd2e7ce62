#pragma once

#include <functional>

namespace tazel {

// How a write into another application's field may go about it.
//
//     WriteOptions options{.shouldContinue = stillEnabled, .allowPasteFallback = true};
//     co_await ax.write(range, expecting, with, element, pid, caret, std::move(options));
//
// Name the options before the co_await: GCC 12 destroys an aggregate temporary that is built
// inside a co_await expression twice.
struct WriteOptions {
    // The caller's continuation test: the write stops with focusChanged once it answers false.
    // Empty means no condition; the write then does not ask again which element has the focus.
    std::function<bool()> shouldContinue{};
    // Whether a short single-line value may be set whole when the range writes are ignored.
    bool allowWholeValueFallback = false;
    // Whether the new text may be pasted into the selected range as the last way of writing.
    bool allowPasteFallback = false;
    // Whether the caret given to the write is the user's caret carried through the change, as the
    // caller read it. The write then carries the user's caret as it stands when the write starts:
    // a key of the user's may have moved it since the caller read it.
    bool caretFollowsUser = false;
};

} // namespace tazel
