#include "varmo/geometry/polygon/processing/detail/RingSequence.h"

#include <utility>

namespace varmo::geometry::polygon::processing::detail {

void RingSequence::reset(std::size_t count) {
    items.resize(count);
    steps = 0;
    // The same priorities for the same rings: a repair costs the same steps
    // each time.
    seed = 1;
}

void RingSequence::trim(std::size_t keptBytes) {
    if (items.capacity() * sizeof(Item) > keptBytes) {
        std::vector<Item>().swap(items);
    }
    if (path.capacity() * sizeof(std::uint32_t) > keptBytes) {
        std::vector<std::uint32_t>().swap(path);
    }
}

void RingSequence::addRing(std::uint32_t first, std::uint32_t count) {
    // Built in one pass as the tree whose in-order walk is the ring and whose
    // priorities fall from the top (a Cartesian tree): `path` holds the right
    // spine, each item's subtree finished when it leaves it.
    path.clear();
    for (std::uint32_t i = first; i < first + count; ++i) {
        ++steps;
        // xorshift32: any spread of priorities keeps the tree balanced.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        items[i] = {kNone, kNone, kNone, 1, seed, false};
        std::uint32_t last = kNone;
        while (!path.empty() && items[path.back()].priority < items[i].priority) {
            last = path.back();
            path.pop_back();
            pull(last);
        }
        items[i].left = last;
        if (!path.empty()) {
            items[path.back()].right = i;
        }
        path.push_back(i);
    }
    // The spine's first item is the root: nothing came before it with a
    // higher priority.
    std::uint32_t const root = path.empty() ? kNone : path.front();
    while (!path.empty()) {
        pull(path.back());
        path.pop_back();
    }
    if (root != kNone) {
        items[root].parent = kNone;
    }
}

void RingSequence::push(std::uint32_t t) {
    Item& item = items[t];
    if (!item.flipped) {
        return;
    }
    std::swap(item.left, item.right);
    if (item.left != kNone) {
        items[item.left].flipped = !items[item.left].flipped;
    }
    if (item.right != kNone) {
        items[item.right].flipped = !items[item.right].flipped;
    }
    item.flipped = false;
}

void RingSequence::pull(std::uint32_t t) {
    Item& item = items[t];
    item.size = 1 + sizeOf(item.left) + sizeOf(item.right);
    if (item.left != kNone) {
        items[item.left].parent = t;
    }
    if (item.right != kNone) {
        items[item.right].parent = t;
    }
}

// The first `count` items of t's subtree to *first, the others to *rest.
// The two tops' parents are left to the caller.
void RingSequence::split(std::uint32_t t, std::uint32_t count, std::uint32_t* first, std::uint32_t* rest) {
    if (t == kNone) {
        *first = *rest = kNone;
        return;
    }
    ++steps;
    push(t);
    std::uint32_t const before = sizeOf(items[t].left);
    if (before < count) {
        std::uint32_t right = kNone;
        split(items[t].right, count - before - 1, &right, rest);
        items[t].right = right;
        *first = t;
    } else {
        std::uint32_t left = kNone;
        split(items[t].left, count, first, &left);
        items[t].left = left;
        *rest = t;
    }
    pull(t);
}

std::uint32_t RingSequence::merge(std::uint32_t a, std::uint32_t b) {
    if (a == kNone) {
        return b;
    }
    if (b == kNone) {
        return a;
    }
    ++steps;
    if (items[a].priority > items[b].priority) {
        push(a);
        items[a].right = merge(items[a].right, b);
        pull(a);
        return a;
    }
    push(b);
    items[b].left = merge(a, items[b].left);
    pull(b);
    return b;
}

std::uint32_t RingSequence::rootOf(std::uint32_t item) {
    while (items[item].parent != kNone) {
        ++steps;
        item = items[item].parent;
    }
    return item;
}

// Where the item stands in its tree's order: the marks above it are handed
// down first, top to bottom, so that left and right mean what they say.
std::uint32_t RingSequence::positionOf(std::uint32_t item, std::uint32_t* root) {
    path.clear();
    for (std::uint32_t t = item; t != kNone; t = items[t].parent) {
        ++steps;
        path.push_back(t);
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        push(*it);
    }
    std::uint32_t position = sizeOf(items[item].left);
    for (std::size_t k = 1; k < path.size(); ++k) {
        std::uint32_t const parent = path[k];
        if (items[parent].right == path[k - 1]) {
            position += sizeOf(items[parent].left) + 1;
        }
    }
    *root = path.back();
    return position;
}

std::uint32_t RingSequence::rotate(std::uint32_t root, std::uint32_t position) {
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
    split(root, position, &head, &tail);
    std::uint32_t const turned = merge(tail, head);
    items[turned].parent = kNone;
    return turned;
}

void RingSequence::reverseBetween(std::uint32_t a, std::uint32_t b) {
    std::uint32_t root = kNone;
    std::uint32_t const atA = positionOf(a, &root);
    std::uint32_t const atB = positionOf(b, &root);
    std::uint32_t const length = items[root].size;
    std::uint32_t const fromA = atB >= atA ? atB - atA : atB + length - atA;
    std::uint32_t const fromB = length - fromA;
    std::uint32_t start = atA;
    std::uint32_t between = fromA;
    if (fromA > fromB) {
        start = atB;
        between = fromB;
    }
    // Nothing between them, or one item, which turned round is itself.
    if (between <= 2) {
        return;
    }
    root = rotate(root, start);
    std::uint32_t head = kNone;
    std::uint32_t rest = kNone;
    std::uint32_t middle = kNone;
    std::uint32_t tail = kNone;
    split(root, 1, &head, &rest);
    split(rest, between - 1, &middle, &tail);
    items[middle].flipped = !items[middle].flipped;
    root = merge(head, merge(middle, tail));
    items[root].parent = kNone;
}

void RingSequence::join(std::uint32_t a, std::uint32_t b) {
    std::uint32_t rootA = kNone;
    std::uint32_t rootB = kNone;
    std::uint32_t const atA = positionOf(a, &rootA);
    // Each ring read so that a and b come last: then what came after b
    // follows a, and what came after a follows b, round the joined ring.
    rootA = rotate(rootA, atA + 1);
    std::uint32_t const atB = positionOf(b, &rootB);
    rootB = rotate(rootB, atB + 1);
    std::uint32_t const joined = merge(rootA, rootB);
    items[joined].parent = kNone;
}

}  // namespace varmo::geometry::polygon::processing::detail
