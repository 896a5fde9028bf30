#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varmo::content {

// Items by the group (the layer) of the request they serve, taken one group
// after the other: one layer's backlog never holds back another's.
template <class Item>
class TakenInTurn {
public:
    void push(std::string const& group, Item item) { _queues[group].push_back(std::move(item)); }
    bool empty() const { return _queues.empty(); }
    std::size_t size() const {
        std::size_t count = 0;
        for (auto const& [group, queue] : _queues) {
            count += queue.size();
        }
        return count;
    }
    // Whether an item waits of a group other than `group` that `counts`.
    template <class Counts>
    bool holdsOtherThan(std::string const& group, Counts const& counts) const {
        for (auto const& [other, queue] : _queues) {
            if (other != group && counts(other)) {
                return true;
            }
        }
        return false;
    }
    // The front item of the group after the last one served; empty when
    // nothing waits.
    std::optional<Item> pop() {
        return pop([](std::string const&) { return true; });
    }
    // The same among the groups that `admits` lets go now; empty when none.
    template <class Admits>
    std::optional<Item> pop(Admits const& admits) {
        if (_queues.empty()) {
            return std::nullopt;
        }
        auto queue = _queues.upper_bound(_last);
        for (std::size_t tried = 0;; ++tried) {
            if (tried == _queues.size()) {
                return std::nullopt;
            }
            if (queue == _queues.end()) {
                queue = _queues.begin();
            }
            if (admits(queue->first)) {
                break;
            }
            ++queue;
        }
        _last = queue->first;
        std::optional<Item> item(std::move(queue->second.front()));
        queue->second.pop_front();
        if (queue->second.empty()) {
            _queues.erase(queue);
        }
        return item;
    }
    // Takes out every item that `matches`, in group and queue order; the
    // others keep their order. One pass over the items, each moved at most
    // once: a queue of many thousands is cleared of half of them at once.
    template <class Matches>
    std::vector<Item> extractIf(Matches const& matches) {
        std::vector<Item> taken;
        for (auto queue = _queues.begin(); queue != _queues.end();) {
            auto& items = queue->second;
            auto kept = items.begin();
            for (auto item = items.begin(); item != items.end(); ++item) {
                if (matches(*item)) {
                    taken.push_back(std::move(*item));
                } else {
                    if (kept != item) {
                        *kept = std::move(*item);
                    }
                    ++kept;
                }
            }
            items.erase(kept, items.end());
            queue = items.empty() ? _queues.erase(queue) : std::next(queue);
        }
        return taken;
    }
    void clear() { _queues.clear(); }

private:
    std::map<std::string, std::deque<Item>> _queues;
    std::string _last;
};

}  // namespace varmo::content
