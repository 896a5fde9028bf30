#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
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
    // A dispatcher knows a handful of event types: a flat table scanned
    // linearly beats hashing on the per-dispatch path.
    using Table = std::vector<std::pair<unsigned int, ListPtr>>;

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
        if (List* list = lookup(listeners_, type)) {
            eraseAll(*list, listener);
        }
    }

    template <class... Args>
    void dispatch(unsigned int type, Args const&... args) {
        List* list = lookup(listeners_, type);
        if (list == nullptr) {
            if (depth_ == 0) {
                applyPending();
            }
            return;
        }
        DispatchScope scope(*this, type);
        // Walk by index over the live list: deferred changes cannot touch it
        // until the outermost dispatch ends, and clear() parks the lists and
        // delegates it drops until then, so raw pointers stay valid.
        for (std::size_t i = 0; i < list->size(); ++i) {
            D* listener = (*list)[i].get();
            if (listener != nullptr) {
                (*listener)(args...);
            }
        }
    }

    ListPtr find(unsigned int type) const {
        for (auto const& [key, list] : listeners_) {
            if (key == type) {
                return list;
            }
        }
        return nullptr;
    }

    void clear() {
        for (Table* table : {&listeners_, &pendingAdd_, &pendingRemove_}) {
            for (auto& [type, list] : *table) {
                if (depth_ > 0) {
                    parked_.insert(parked_.end(), std::make_move_iterator(list->begin()),
                                   std::make_move_iterator(list->end()));
                    parkedLists_.push_back(list);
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

    static List* lookup(Table const& table, unsigned int type) {
        for (auto const& [key, list] : table) {
            if (key == type) {
                return list.get();
            }
        }
        return nullptr;
    }

    static List* listOf(Table& table, unsigned int type) {
        if (List* list = lookup(table, type)) {
            return list;
        }
        table.emplace_back(type, std::make_shared<List>());
        return table.back().second.get();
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
            parkedLists_.clear();
        }
    }

    void applyPending() {
        if (!modified_) {
            return;
        }
        for (auto& [type, pending] : pendingRemove_) {
            if (List* list = lookup(listeners_, type)) {
                for (auto const& listener : *pending) {
                    eraseAll(*list, listener);
                }
            }
            pending->clear();
        }
        pendingRemove_.clear();
        for (auto& [type, pending] : pendingAdd_) {
            List* list = listOf(listeners_, type);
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
    std::vector<ListPtr> parkedLists_;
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
        made(one_).add(type, listener);
    }
    void addEventListener(unsigned int type, EventObjectListenerPtr const& listener) override {
        made(two_).add(type, listener);
    }
    void removeEventListener(unsigned int type, EventListenerPtr const& listener) override {
        if (one_) {
            one_->remove(type, listener);
        }
    }
    void removeEventListener(unsigned int type, EventObjectListenerPtr const& listener) override {
        if (two_) {
            two_->remove(type, listener);
        }
    }

    void clear() override { clearListeners(); }

    void dispatch(Event const& event) override {
        if (active_ && one_) {
            one_->dispatch(event.type, event);
        }
    }
    void dispatch(Event const& event, std::shared_ptr<object::IObject> const& object) override {
        if (active_ && two_) {
            two_->dispatch(event.type, event, object);
        }
    }

    void activateDispatch() override { active_ = true; }
    void deactivateDispatch() override { active_ = false; }

    std::shared_ptr<EventListenerList> getEventListeners(unsigned int type) override {
        auto list = one_ ? one_->find(type) : nullptr;
        return list ? list : std::make_shared<EventListenerList>();
    }

protected:
    void clearListeners() {
        if (one_) {
            one_->clear();
        }
        if (two_) {
            two_->clear();
        }
    }

private:
    // Made with the first listener: most dispatchers (a map's tile shapes
    // among them, tens of thousands of them with many layers) never get
    // one, and the two tables' empty lists cost a node some 300 bytes.
    template <class Tables>
    static Tables& made(std::unique_ptr<Tables>& tables) {
        if (!tables) {
            tables = std::make_unique<Tables>();
        }
        return *tables;
    }

    std::unique_ptr<detail::ListenerTables<EventListener>> one_;
    std::unique_ptr<detail::ListenerTables<EventObjectListener>> two_;
    bool active_ = true;
};

}  // namespace varmo::base::event
