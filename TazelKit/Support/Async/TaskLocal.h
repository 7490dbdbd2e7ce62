#pragma once

#include "TazelKit/Support/Async/Task.h"

#include <memory>
#include <utility>

namespace tazel {

// A value bound to the current task: coroutines it awaits see it, tasks it spawns inherit it,
// detached tasks do not. Declare one as a static object and bind it around the work:
//
//     static const TaskLocal<bool> isPreview(false);
//     co_await isPreview.withValue(true, [&] { return render(); });   // or:
//     const auto binding = isPreview.bind(true);  // until `binding` goes
template <typename T>
class TaskLocal {
public:
    explicit TaskLocal(T defaultValue = T()) : default_(std::move(defaultValue)) {}
    TaskLocal(const TaskLocal&) = delete;
    TaskLocal& operator=(const TaskLocal&) = delete;

    // The value bound in the current task, or the default (always outside any task).
    T get() const {
        if (const TaskContext* context = TaskContext::current()) {
            for (const detail::TaskLocalNode* node = context->locals().get(); node != nullptr;
                 node = node->next.get()) {
                if (node->key == this) {
                    return *static_cast<const T*>(node->value.get());
                }
            }
        }
        return default_;
    }

    // Binds `value` in the current task until the binding is destroyed; bindings nest. Outside
    // any task it binds nothing.
    class Binding {
    public:
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        ~Binding() {
            if (context_) {
                context_->setLocals(std::move(previous_));
            }
        }

    private:
        friend class TaskLocal;
        Binding(const TaskLocal& local, T value) {
            TaskContext* context = TaskContext::current();
            if (context == nullptr) {
                return;
            }
            context_ = context->shared_from_this();
            previous_ = context->locals();
            context->setLocals(std::make_shared<const detail::TaskLocalNode>(
                detail::TaskLocalNode{&local, std::make_shared<const T>(std::move(value)), previous_}));
        }

        std::shared_ptr<TaskContext> context_;
        std::shared_ptr<const detail::TaskLocalNode> previous_;
    };

    [[nodiscard]] Binding bind(T value) const { return Binding(*this, std::move(value)); }

    // Runs `operation` (a callable returning a Task) with `value` bound, and gives its result.
    template <typename Operation>
    auto withValue(T value, Operation operation) const
        -> Task<typename std::invoke_result_t<Operation&>::value_type> {
        const Binding binding = bind(std::move(value));
        co_return co_await operation();
    }

private:
    T default_;
};

} // namespace tazel
