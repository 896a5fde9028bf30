#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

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
    // Whether an item of a group other than `group` waits.
    bool holdsOtherThan(std::string const& group) const {
        return _queues.size() > 1 || (_queues.size() == 1 && _queues.begin()->first != group);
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
    void clear() { _queues.clear(); }

private:
    std::map<std::string, std::deque<Item>> _queues;
    std::string _last;
};

}  // namespace varmo::content
