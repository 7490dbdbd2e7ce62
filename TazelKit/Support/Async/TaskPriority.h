#pragma once

namespace tazel {

// How urgently a task's work should run. Higher values run first where an executor can choose
// (the thread pool); the main loop runs its work in order.
enum class TaskPriority : int {
    background = 9,
    utility = 17,
    medium = 21,
    userInitiated = 25,
};

} // namespace tazel
