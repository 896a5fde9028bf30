#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace varmo::platform {

// A user-info value. A string literal becomes a string, never a bool.
using UserInfoValue = std::variant<std::int64_t, double, bool, std::string>;
using UserInfo = std::map<std::string, UserInfoValue, std::less<>>;

// What an observer is handed; valid for the duration of its call only.
class Notification {
public:
    Notification(std::string_view name, void const* sender, UserInfo const& userInfo)
        : name_(name), sender_(sender), userInfo_(&userInfo) {}

    std::string_view name() const { return name_; }
    // The posting object, or null when it was posted without one.
    void const* sender() const { return sender_; }
    UserInfo const& userInfo() const { return *userInfo_; }

    // The value under key when it holds a T, else null.
    template <class T>
    T const* find(std::string_view key) const {
        auto const it = userInfo_->find(key);
        return it == userInfo_->end() ? nullptr : std::get_if<T>(&it->second);
    }

private:
    std::string_view name_;
    void const* sender_;
    UserInfo const* userInfo_;
};

// Named notifications from the host's lifecycle to whoever observes them.
// post() calls the matching observers synchronously on the posting thread, in
// the order they were added, over the set registered when the post began: an
// observer added during a post is first called by the next one, and one
// removed during a post (by an earlier observer, say) is not called once
// removeObserver() has returned. Any thread may add, remove and post; no lock
// is held while an observer runs, so observers may post, add and remove
// freely, and a removal on another thread does not wait for a call already
// under way. An exception thrown by an observer reaches the poster, and the
// later observers of that post are not called.
class NotificationCenter {
public:
    using Callback = std::function<void(Notification const&)>;
    using Token = std::uint64_t;  // never 0

    // Passed as the sender filter: every sender, also none.
    static constexpr void const* kAnySender = nullptr;

    NotificationCenter() = default;
    NotificationCenter(NotificationCenter const&) = delete;
    NotificationCenter& operator=(NotificationCenter const&) = delete;

    // The process-wide centre the containers post on.
    static NotificationCenter& defaultCenter();

    // Calls callback for each notification of that name whose sender is
    // `sender`, or for every sender with kAnySender. An empty callback is
    // refused with 0.
    Token addObserver(std::string_view name, void const* sender, Callback callback);

    // False when the token is unknown (0, or removed already).
    bool removeObserver(Token token);

    void post(std::string_view name, void const* sender = nullptr, UserInfo const& userInfo = {});

private:
    struct Observer {
        Token token;
        void const* sender;
        Callback callback;
        std::atomic<bool> removed{false};
    };
    // Replaced, never changed in place: a post keeps the list it started with.
    using ObserverList = std::vector<std::shared_ptr<Observer>>;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<ObserverList const>, NameHash, std::equal_to<>> byName_;
    std::unordered_map<Token, std::string> names_;
    Token next_ = 1;
};

}  // namespace varmo::platform
