#include "varmo/platform/NotificationCenter.h"

#include <utility>

namespace varmo::platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter& center = *new NotificationCenter();
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string_view name, void const* sender,
                                                          Callback callback) {
    if (!callback) {
        return 0;
    }
    auto observer = std::make_shared<Observer>();
    observer->sender = sender;
    observer->callback = std::move(callback);

    std::lock_guard lock(mutex_);
    observer->token = next_++;
    auto it = byName_.find(name);
    if (it == byName_.end()) {
        it = byName_.emplace(std::string(name), nullptr).first;
    }
    auto list = it->second ? std::make_shared<ObserverList>(*it->second) : std::make_shared<ObserverList>();
    list->push_back(observer);
    it->second = std::move(list);
    names_.emplace(observer->token, it->first);
    return observer->token;
}

bool NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    auto const named = names_.find(token);
    if (named == names_.end()) {
        return false;
    }
    auto const it = byName_.find(named->second);
    names_.erase(named);
    if (it == byName_.end() || !it->second) {
        return false;
    }
    auto list = std::make_shared<ObserverList>();
    list->reserve(it->second->size());
    for (auto const& observer : *it->second) {
        if (observer->token == token) {
            // A post that took the old list is still walking it.
            observer->removed.store(true, std::memory_order_release);
        } else {
            list->push_back(observer);
        }
    }
    if (list->empty()) {
        byName_.erase(it);
    } else {
        it->second = std::move(list);
    }
    return true;
}

void NotificationCenter::post(std::string_view name, void const* sender, UserInfo const& userInfo) {
    std::shared_ptr<ObserverList const> observers;
    {
        std::lock_guard lock(mutex_);
        auto const it = byName_.find(name);
        if (it == byName_.end()) {
            return;
        }
        observers = it->second;
    }
    Notification const notification(name, sender, userInfo);
    for (auto const& observer : *observers) {
        if (observer->sender != kAnySender && observer->sender != sender) {
            continue;
        }
        if (observer->removed.load(std::memory_order_acquire)) {
            continue;
        }
        observer->callback(notification);
    }
}

}  // namespace varmo::platform
