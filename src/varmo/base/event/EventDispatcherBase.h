#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::event {

namespace detail {

// Listener tables of one listener kind. Changes to a type whose dispatch is in
// progress are deferred; pending changes are applied when the outermost
// dispatch of the kind ends, so a nested dispatch never rewrites a list that
// an outer walk is still reading.
template <class D>
class ListenerTables {
public:
    using Ptr = std::shared_ptr<D>;
    using List = std::vector<Ptr>;
    using ListPtr = std::shared_ptr<List>;
    using Table = std::unordered_map<unsigned int, ListPtr>;

    void add(unsigned int type, Ptr const& listener) {
        if (isDispatching(type)) {
            listOf(pendingAdd_, type)->push_back(listener);
            modified_ = true;
        } else {
            listOf(listeners_, type)->push_back(listener);
        }
    }

    void remove(unsigned int type, Ptr const& listener) {
        if (isDispatching(type)) {
            listOf(pendingRemove_, type)->push_back(listener);
            modified_ = true;
            return;
        }
        auto it = listeners_.find(type);
        if (it != listeners_.end()) {
            eraseAll(*it->second, listener);
        }
    }

    template <class... Args>
    void dispatch(unsigned int type, Args const&... args) {
        auto it = listeners_.find(type);
        if (it == listeners_.end()) {
            if (depth_ == 0) {
                applyPending();
            }
            return;
        }
        DispatchScope scope(*this, type);
        // Hold the list itself: clear() may drop it from the table mid-walk.
        ListPtr list = it->second;
        // Walk by index over the live list: deferred changes cannot touch it
        // until the outermost dispatch ends, and clear() parks the delegates it
        // drops until then, so the raw pointer stays valid for the call.
        for (std::size_t i = 0; i < list->size(); ++i) {
            D* listener = (*list)[i].get();
            if (listener != nullptr) {
                (*listener)(args...);
            }
        }
    }

    std::shared_ptr<List> find(unsigned int type) const {
        auto it = listeners_.find(type);
        return it == listeners_.end() ? nullptr : it->second;
    }

    void clear() {
        for (Table* table : {&listeners_, &pendingAdd_, &pendingRemove_}) {
            for (auto& [type, list] : *table) {
                if (depth_ > 0) {
                    parked_.insert(parked_.end(), std::make_move_iterator(list->begin()),
                                   std::make_move_iterator(list->end()));
                }
                list->clear();
            }
            table->clear();
        }
    }

private:
    struct DispatchScope {
        DispatchScope(ListenerTables& t, unsigned int type) : tables(t), type(type) { tables.enter(type); }
        ~DispatchScope() { tables.leave(type); }
        DispatchScope(DispatchScope const&) = delete;
        DispatchScope& operator=(DispatchScope const&) = delete;
        ListenerTables& tables;
        unsigned int type;
    };

    static ListPtr const& listOf(Table& table, unsigned int type) {
        ListPtr& list = table[type];
        if (!list) {
            list = std::make_shared<List>();
        }
        return list;
    }

    static void eraseAll(List& list, Ptr const& listener) {
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    }

    bool isDispatching(unsigned int type) const {
        return std::any_of(dispatching_.begin(), dispatching_.end(),
                           [type](auto const& entry) { return entry.first == type; });
    }

    void enter(unsigned int type) {
        ++depth_;
        for (auto& entry : dispatching_) {
            if (entry.first == type) {
                ++entry.second;
                return;
            }
        }
        dispatching_.emplace_back(type, 1u);
    }

    void leave(unsigned int type) {
        for (auto it = dispatching_.begin(); it != dispatching_.end(); ++it) {
            if (it->first == type) {
                if (--it->second == 0) {
                    dispatching_.erase(it);
                }
                break;
            }
        }
        if (--depth_ == 0) {
            applyPending();
            parked_.clear();
        }
    }

    void applyPending() {
        if (!modified_) {
            return;
        }
        for (auto& [type, pending] : pendingRemove_) {
            auto it = listeners_.find(type);
            if (it != listeners_.end()) {
                for (auto const& listener : *pending) {
                    eraseAll(*it->second, listener);
                }
            }
            pending->clear();
        }
        pendingRemove_.clear();
        for (auto& [type, pending] : pendingAdd_) {
            ListPtr const& list = listOf(listeners_, type);
            list->insert(list->end(), pending->begin(), pending->end());
            pending->clear();
        }
        pendingAdd_.clear();
        modified_ = false;
    }

    Table listeners_;
    Table pendingAdd_;
    Table pendingRemove_;
    // Types being dispatched with their nesting depth; a handful at most, so a
    // flat vector beats a hash set on the per-dispatch path.
    std::vector<std::pair<unsigned int, unsigned int>> dispatching_;
    std::vector<Ptr> parked_;
    unsigned int depth_ = 0;
    bool modified_ = false;
};

}  // namespace detail

// Synchronous, single-threaded event dispatch keyed by event type.
template <class I>
class EventDispatcherBase : public object::ObjectBase<I> {
public:
    ~EventDispatcherBase() override { clearListeners(); }

    void addEventListener(unsigned int type, EventListenerPtr const& listener) override {
        one_.add(type, listener);
    }
    void addEventListener(unsigned int type, EventObjectListenerPtr const& listener) override {
        two_.add(type, listener);
    }
    void removeEventListener(unsigned int type, EventListenerPtr const& listener) override {
        one_.remove(type, listener);
    }
    void removeEventListener(unsigned int type, EventObjectListenerPtr const& listener) override {
        two_.remove(type, listener);
    }

    void clear() override { clearListeners(); }

    void dispatch(Event const& event) override {
        if (active_) {
            one_.dispatch(event.type, event);
        }
    }
    void dispatch(Event const& event, std::shared_ptr<object::IObject> const& object) override {
        if (active_) {
            two_.dispatch(event.type, event, object);
        }
    }

    void activateDispatch() override { active_ = true; }
    void deactivateDispatch() override { active_ = false; }

    std::shared_ptr<EventListenerList> getEventListeners(unsigned int type) override {
        auto list = one_.find(type);
        return list ? list : std::make_shared<EventListenerList>();
    }

protected:
    void clearListeners() {
        one_.clear();
        two_.clear();
    }

private:
    detail::ListenerTables<EventListener> one_;
    detail::ListenerTables<EventObjectListener> two_;
    bool active_ = true;
};

}  // namespace varmo::base::event
