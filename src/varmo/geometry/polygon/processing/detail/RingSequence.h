#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varmo::geometry::polygon::processing::detail {

// Rings of items (0 .. n-1), each kept as a tree by position, so that a
// stretch of a ring is turned round, or two rings are joined, in steps that
// grow with the logarithm of the ring's length instead of with the length of
// the stretch: a ring cut at each of its crossings has its stretches turned
// round once per crossing, and on a ring that crosses itself everywhere
// walking them would cost the crossings times the points. The tree is a
// treap (random priorities keep it balanced); a turned stretch is marked at
// its subtree's top and the mark handed down when a walk passes.
class RingSequence {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // Room for `items` items, none in a ring yet; the step count restarts.
    void reset(std::size_t items);
    // The items first .. first + count - 1, in that order, form one ring.
    void addRing(std::uint32_t first, std::uint32_t count);

    // Turns the ring round between a and b, both in it, by the shorter way
    // from one to the other (the way from a when both are as long): the
    // items between them then follow in the opposite order, the others stay.
    void reverseBetween(std::uint32_t a, std::uint32_t b);
    // Joins the ring of a and that of b, two rings, into one: after a comes
    // what came after b, and after b what came after a.
    void join(std::uint32_t a, std::uint32_t b);
    // Calls f with each item of the ring of `item`, in ring order, starting
    // anywhere.
    template <class F>
    void each(std::uint32_t item, F&& f);

    // Gives back its storage when it holds more than `keptBytes`.
    void trim(std::size_t keptBytes);

    // Tree nodes visited so far: the cost of the repair, counted without a
    // clock.
    std::size_t getSteps() const { return steps; }

private:
    struct Item {
        std::uint32_t left;
        std::uint32_t right;
        std::uint32_t parent;
        std::uint32_t size;
        std::uint32_t priority;
        bool flipped;
    };

    std::uint32_t sizeOf(std::uint32_t t) const { return t == kNone ? 0 : items[t].size; }
    void push(std::uint32_t t);
    void pull(std::uint32_t t);
    void split(std::uint32_t t, std::uint32_t count, std::uint32_t* first, std::uint32_t* rest);
    std::uint32_t merge(std::uint32_t a, std::uint32_t b);
    std::uint32_t positionOf(std::uint32_t item, std::uint32_t* root);
    std::uint32_t rootOf(std::uint32_t item);
    // The ring of `root` read from the item at `position` on.
    std::uint32_t rotate(std::uint32_t root, std::uint32_t position);

    std::vector<Item> items;
    std::vector<std::uint32_t> path;
    std::uint32_t seed = 1;
    std::size_t steps = 0;
};

template <class F>
void RingSequence::each(std::uint32_t item, F&& f) {
    path.clear();
    std::uint32_t t = rootOf(item);
    while (t != kNone || !path.empty()) {
        while (t != kNone) {
            ++steps;
            push(t);
            path.push_back(t);
            t = items[t].left;
        }
        t = path.back();
        path.pop_back();
        f(t);
        t = items[t].right;
    }
}

}  // namespace varmo::geometry::polygon::processing::detail
