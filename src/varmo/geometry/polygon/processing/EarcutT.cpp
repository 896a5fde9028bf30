#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/polygon/processing/detail/EarcutT.h"

namespace varmo::geometry::polygon::processing {

namespace detail {

namespace {

// Node positions are 16-bit.
constexpr std::size_t kMaxPoints = 65536;
constexpr std::size_t kHashingFrom = 81;

template <class Node>
float area(Node const* p, Node const* q, Node const* r) {
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

template <class T>
bool inTriangle(T ax, T ay, T bx, T by, T cx, T cy, T px, T py) {
    return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= 0 && (ax - px) * (by - py) - (bx - px) * (ay - py) >= 0 &&
           (bx - px) * (cy - py) - (cx - px) * (by - py) >= 0;
}

template <class Node>
bool equals(Node const* a, Node const* b) {
    return a->x == b->x && a->y == b->y;
}

// Spreads the low 16 bits to the even bit positions.
std::uint32_t spreadBits(std::uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

// A grid cell in 0 .. 32767; coordinates that are not finite land in cell 0
// instead of overflowing the conversion.
std::uint32_t gridCell(double v) {
    if (!(v >= 0.0)) {
        return 0;
    }
    return v > 32767.0 ? 32767u : static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

}  // namespace

template <class T, class N>
void EarcutT<T, N>::triangulate(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) {
    indices->clear();
    vertexCount = 0;
    if (points.empty() || ringSizes.empty()) {
        return;
    }
    std::size_t const n = points.size();
    if (n > kMaxPoints) {
        common::log2Warn(common::kTagCore, "polygon of %zu points refused: positions are 16-bit", n);
        return;
    }
    std::size_t total = 0;
    for (N size : ringSizes) {
        total += size;
    }
    if (total > n) {
        throw std::out_of_range("vector");
    }

    nodePool.reset(n * 3 / 2);
    indices->reserve(n + ringSizes[0]);
    Node* outer = linkedList(points, 0, ringSizes[0], true);
    // An outer ring of fewer than three distinct points has no inside; holes
    // bridged into it leave a ring the later steps walk without end.
    if (outer != nullptr && outer->next != outer->prev) {
        if (n > 1) {
            outer = eliminateHoles(points, ringSizes, outer);
        }
        hashing = n >= kHashingFrom;
        if (hashing) {
            minX = maxX = outer->x;
            minY = maxY = outer->y;
            Node* p = outer->next;
            while (p != outer) {
                minX = std::min(minX, p->x);
                minY = std::min(minY, p->y);
                maxX = std::max(maxX, p->x);
                maxY = std::max(maxY, p->y);
                p = p->next;
            }
            T const size = std::max(maxX - minX, maxY - minY);
            invSize = size != T(0) ? T(1) / size : T(0);
        }
        earcutLinked(outer, 0);
    }
    nodePool.reset(nodePool.getBlockSize());
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::linkedList(std::vector<Vector2> const& points, std::size_t start,
                                                         std::size_t count, bool clockwise) {
    T sum = 0;
    for (std::size_t i = 0, j = count > 0 ? count - 1 : 0; i < count; j = i++) {
        Vector2 const& pi = points[start + i];
        Vector2 const& pj = points[start + j];
        sum += (pi.y + pj.y) * (pj.x - pi.x);
    }
    Node* last = nullptr;
    if (clockwise == (sum > 0)) {
        for (std::size_t i = 0; i < count; ++i) {
            last = insertNode(vertexCount + i, points[start + i].x, points[start + i].y, last);
        }
    } else {
        for (std::size_t i = count; i-- > 0;) {
            last = insertNode(vertexCount + i, points[start + i].x, points[start + i].y, last);
        }
    }
    if (last != nullptr && equals(last, last->next)) {
        removeNode(last);
        last = last->next;
    }
    vertexCount += count;
    return last;
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::eliminateHoles(std::vector<Vector2> const& points,
                                                             std::vector<N> const& ringSizes, Node* outer) {
    std::vector<Node*> queue;
    std::size_t start = ringSizes[0];
    for (std::size_t k = 1; k < ringSizes.size(); ++k) {
        std::size_t const count = ringSizes[k];
        Node* list = linkedList(points, start, count, false);
        start += count;
        if (list == nullptr) {
            continue;
        }
        if (list == list->next) {
            list->pinned = true;
        }
        Node* leftmost = list;
        for (Node* p = list->next; p != list; p = p->next) {
            if (p->x < leftmost->x) {
                leftmost = p;
            }
        }
        queue.push_back(leftmost);
    }
    std::sort(queue.begin(), queue.end(), [](Node const* a, Node const* b) { return a->x < b->x; });
    for (Node* hole : queue) {
        eliminateHole(hole, outer);
        outer = filterPoints(outer, outer->next);
    }
    return outer;
}

template <class T, class N>
void EarcutT<T, N>::eliminateHole(Node* hole, Node* outer) {
    Node* bridge = findHoleBridge(hole, outer);
    if (bridge != nullptr) {
        Node* b = splitPolygon(bridge, hole);
        filterPoints(b, b->next);
    }
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::findHoleBridge(Node* hole, Node* outer) {
    Node* p = outer;
    T const hx = hole->x;
    T const hy = hole->y;
    T qx = -std::numeric_limits<T>::infinity();
    Node* m = nullptr;
    // The nearest edge the ray from the hole to the left meets, and its
    // endpoint of smaller x.
    do {
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            T const x = (p->next->x - p->x) * (hy - p->y) / (p->next->y - p->y) + p->x;
            if (x <= hx && x > qx) {
                qx = x;
                if (x == hx) {
                    if (hy == p->y) {
                        return p;
                    }
                    if (hy == p->next->y) {
                        return p->next;
                    }
                }
                m = p->x < p->next->x ? p : p->next;
            }
        }
        p = p->next;
    } while (p != outer);
    if (m == nullptr) {
        return nullptr;
    }
    if (hx == qx) {
        return m->prev;
    }
    // A vertex inside the triangle (hole, ray hit, m) would block the
    // bridge: take the one at the smallest angle to the ray instead.
    Node const* stop = m;
    T const mx = m->x;
    T const my = m->y;
    T tanMin = std::numeric_limits<T>::infinity();
    p = m->next;
    while (true) {
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            inTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            T const tan = std::abs(hy - p->y) / (hx - p->x);
            if ((tan < tanMin || (tan == tanMin && p->x > m->x)) && locallyInside(p, hole)) {
                m = p;
                tanMin = tan;
            }
        }
        if (p == stop) {
            break;
        }
        p = p->next;
    }
    return m;
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::splitPolygon(Node* a, Node* b) {
    Node* a2 = nodePool.construct(a->index, a->x, a->y);
    Node* b2 = nodePool.construct(b->index, b->x, b->y);
    Node* an = a->next;
    Node* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::filterPoints(Node* start, Node* end) {
    if (start == nullptr) {
        return start;
    }
    if (end == nullptr) {
        end = start;
    }
    Node* p = start;
    bool again = false;
    do {
        again = false;
        if (!p->pinned && (equals(p, p->next) || area(p->prev, p, p->next) == 0)) {
            removeNode(p);
            p = end = p->prev;
            if (p == p->next) {
                break;
            }
            again = true;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

template <class T, class N>
void EarcutT<T, N>::earcutLinked(Node* ear, int pass) {
    while (ear != nullptr) {
        if (pass == 0 && hashing) {
            indexCurve(ear);
        }
        Node* stop = ear;
        bool stuck = false;
        while (ear->prev != ear->next) {
            Node* prev = ear->prev;
            Node* next = ear->next;
            if (hashing ? isEarHashed(ear) : isEar(ear)) {
                indices->push_back(prev->index);
                indices->push_back(ear->index);
                indices->push_back(next->index);
                removeNode(ear);
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                stuck = true;
                break;
            }
        }
        if (!stuck) {
            return;
        }
        if (pass == 0) {
            ear = filterPoints(ear);
            pass = 1;
        } else if (pass == 1) {
            ear = cureLocalIntersections(ear);
            pass = 2;
        } else {
            splitEarcut(ear);
            return;
        }
    }
}

template <class T, class N>
bool EarcutT<T, N>::isEar(Node* ear) const {
    Node const* a = ear->prev;
    Node const* b = ear;
    Node const* c = ear->next;
    if (area(a, b, c) >= 0) {
        return false;
    }
    for (Node const* p = c->next; p != a; p = p->next) {
        if (inTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && area(p->prev, p, p->next) >= 0) {
            return false;
        }
    }
    return true;
}

template <class T, class N>
bool EarcutT<T, N>::isEarHashed(Node* ear) const {
    Node const* a = ear->prev;
    Node const* b = ear;
    Node const* c = ear->next;
    if (area(a, b, c) >= 0) {
        return false;
    }
    T const minTX = std::min({a->x, b->x, c->x});
    T const minTY = std::min({a->y, b->y, c->y});
    T const maxTX = std::max({a->x, b->x, c->x});
    T const maxTY = std::max({a->y, b->y, c->y});
    std::int32_t const minZ = zOrder(minTX, minTY);
    std::int32_t const maxZ = zOrder(maxTX, maxTY);
    auto const blocks = [&](Node const* p) {
        return p != a && p != c && inTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
               area(p->prev, p, p->next) >= 0;
    };
    for (Node const* p = ear->nextInZ; p != nullptr && p->zValue <= maxZ; p = p->nextInZ) {
        if (blocks(p)) {
            return false;
        }
    }
    for (Node const* p = ear->prevInZ; p != nullptr && p->zValue >= minZ; p = p->prevInZ) {
        if (blocks(p)) {
            return false;
        }
    }
    return true;
}

template <class T, class N>
void EarcutT<T, N>::indexCurve(Node* start) {
    Node* p = start;
    do {
        if (p->zValue == 0) {
            p->zValue = zOrder(p->x, p->y);
        }
        p->prevInZ = p->prev;
        p->nextInZ = p->next;
        p = p->next;
    } while (p != start);
    p->prevInZ->nextInZ = nullptr;
    p->prevInZ = nullptr;
    sortLinked(p);
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::sortLinked(Node* list) {
    std::size_t inSize = 1;
    std::size_t numMerges = 0;
    do {
        Node* p = list;
        list = nullptr;
        Node* tail = nullptr;
        numMerges = 0;
        while (p != nullptr) {
            ++numMerges;
            Node* q = p;
            std::size_t pSize = 0;
            for (std::size_t i = 0; i < inSize; ++i) {
                ++pSize;
                q = q->nextInZ;
                if (q == nullptr) {
                    break;
                }
            }
            std::size_t qSize = inSize;
            while (pSize > 0 || (qSize > 0 && q != nullptr)) {
                Node* e = nullptr;
                if (pSize != 0 && (qSize == 0 || q == nullptr || p->zValue <= q->zValue)) {
                    e = p;
                    p = p->nextInZ;
                    --pSize;
                } else {
                    e = q;
                    q = q->nextInZ;
                    --qSize;
                }
                if (tail != nullptr) {
                    tail->nextInZ = e;
                } else {
                    list = e;
                }
                e->prevInZ = tail;
                tail = e;
            }
            p = q;
        }
        tail->nextInZ = nullptr;
        inSize *= 2;
    } while (numMerges > 1);
    return list;
}

template <class T, class N>
std::int32_t EarcutT<T, N>::zOrder(T x, T y) const {
    std::uint32_t const gx = gridCell(32767.0 * static_cast<double>(x - minX) * static_cast<double>(invSize));
    std::uint32_t const gy = gridCell(32767.0 * static_cast<double>(y - minY) * static_cast<double>(invSize));
    return static_cast<std::int32_t>(spreadBits(gx) | (spreadBits(gy) << 1));
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::cureLocalIntersections(Node* start) {
    Node* p = start;
    do {
        Node* a = p->prev;
        Node* b = p->next->next;
        if (!equals(a, b) && intersects(a, p, p->next, b) && locallyInside(a, b) && locallyInside(b, a)) {
            indices->push_back(a->index);
            indices->push_back(p->index);
            indices->push_back(b->index);
            removeNode(p);
            removeNode(p->next);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return start;
}

template <class T, class N>
void EarcutT<T, N>::splitEarcut(Node* start) {
    Node* a = start;
    do {
        for (Node* b = a->next->next; b != a->prev; b = b->next) {
            if (a->index != b->index && isValidDiagonal(a, b)) {
                Node* c = splitPolygon(a, b);
                a = filterPoints(a, a->next);
                c = filterPoints(c, c->next);
                earcutLinked(a, 0);
                earcutLinked(c, 0);
                return;
            }
        }
        a = a->next;
    } while (a != start);
}

template <class T, class N>
bool EarcutT<T, N>::isValidDiagonal(Node* a, Node* b) const {
    return a->next->index != b->index && a->prev->index != b->index && !intersectsPolygon(a, b) &&
           locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b);
}

template <class T, class N>
bool EarcutT<T, N>::intersectsPolygon(Node const* a, Node const* b) const {
    Node const* p = a;
    do {
        if (p->index != a->index && p->next->index != a->index && p->index != b->index &&
            p->next->index != b->index && intersects(p, p->next, a, b)) {
            return true;
        }
        p = p->next;
    } while (p != a);
    return false;
}

template <class T, class N>
bool EarcutT<T, N>::intersects(Node const* p1, Node const* q1, Node const* p2, Node const* q2) {
    if ((equals(p1, q1) && equals(p2, q2)) || (equals(p1, q2) && equals(p2, q1))) {
        return true;
    }
    return (area(p1, q1, p2) > 0) != (area(p1, q1, q2) > 0) && (area(p2, q2, p1) > 0) != (area(p2, q2, q1) > 0);
}

template <class T, class N>
bool EarcutT<T, N>::locallyInside(Node const* a, Node const* b) {
    return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                         : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
}

template <class T, class N>
bool EarcutT<T, N>::middleInside(Node const* a, Node const* b) {
    Node const* p = a;
    bool inside = false;
    T const px = (a->x + b->x) / 2;
    T const py = (a->y + b->y) / 2;
    do {
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x)) {
            inside = !inside;
        }
        p = p->next;
    } while (p != a);
    return inside;
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::insertNode(std::size_t index, T x, T y, Node* last) {
    Node* p = nodePool.construct(static_cast<N>(index), x, y);
    if (last == nullptr) {
        p->prev = p;
        p->next = p;
    } else {
        p->next = last->next;
        p->prev = last;
        last->next->prev = p;
        last->next = p;
    }
    return p;
}

template <class T, class N>
void EarcutT<T, N>::removeNode(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
    if (p->prevInZ != nullptr) {
        p->prevInZ->nextInZ = p->nextInZ;
    }
    if (p->nextInZ != nullptr) {
        p->nextInZ->prevInZ = p->prevInZ;
    }
}

template class EarcutT<float, std::uint16_t>;

}  // namespace detail

template <class T>
void TriangulatorT<T>::EarCut(std::vector<std::uint16_t>* out, std::vector<Vector2> const& points,
                              std::vector<std::uint16_t> const& ringSizes) {
    detail::EarcutT<T, std::uint16_t> earcut(out);
    earcut.triangulate(points, ringSizes);
}

template class TriangulatorT<float>;

}  // namespace varmo::geometry::polygon::processing
