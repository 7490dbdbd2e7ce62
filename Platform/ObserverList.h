#pragma once

#include "Platform/ObservationToken.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tazel {

// Handlers kept for as long as the token each was given lives. `notify` calls the handlers
// registered when it starts, in the order they came, each unless an earlier one removed it.
template <class... Args>
class ObserverList {
public:
    using Handler = std::function<void(Args...)>;

    ObservationTokenPtr add(Handler handler) {
        const int id = entries_->next++;
        entries_->handlers.emplace(id, std::move(handler));
        return std::make_unique<ObservationToken>([weak = std::weak_ptr<Entries>(entries_), id] {
            if (const auto live = weak.lock()) {
                live->handlers.erase(id);
            }
        });
    }

    void notify(const Args&... args) const {
        std::vector<int> ids;
        for (const auto& [id, handler] : entries_->handlers) {
            ids.push_back(id);
        }
        for (const int id : ids) {
            if (const auto found = entries_->handlers.find(id); found != entries_->handlers.end()) {
                const Handler handler = found->second; // it may remove itself
                handler(args...);
            }
        }
    }

private:
    struct Entries {
        int next = 0;
        std::map<int, Handler> handlers;
    };
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

} // namespace tazel
