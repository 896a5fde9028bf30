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
    // The front item of the group after the last one served; empty when
    // nothing waits.
    std::optional<Item> pop() {
        if (_queues.empty()) {
            return std::nullopt;
        }
        auto queue = _queues.upper_bound(_last);
        if (queue == _queues.end()) {
            queue = _queues.begin();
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
