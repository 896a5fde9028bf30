#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "varmo/common/Log.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/polygon/processing/detail/EarcutT.h"

namespace varmo::geometry::polygon::processing {

namespace detail {

namespace {

// Node positions are 16-bit.
constexpr std::size_t kMaxPoints = 65536;
// Scratch kept between polygons, per array: enough for some thousands of
// points.
constexpr std::size_t kKeptBytes = std::size_t(1) << 20;
constexpr std::size_t kHashingFrom = 81;
// Holes are bridged through an index of all points once walking the outer
// ring for each hole would visit this many times as many nodes: indexing
// costs some walks over every point.
constexpr std::size_t kIndexedWalksFrom = 4;
// About this many ring nodes per band of the bridge index.
constexpr std::size_t kNodesPerBand = 8;
constexpr std::size_t kMaxBands = 4096;

template <class Node>
float area(Node const* p, Node const* q, Node const* r) {
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

template <class T>
bool inTriangle(T ax, T ay, T bx, T by, T cx, T cy, T px, T py) {
    return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= 0 && (ax - px) * (by - py) - (bx - px) * (ay - py) >= 0 &&
           (bx - px) * (cy - py) - (cx - px) * (by - py) >= 0;
}

// A removed node keeps its links, but its prev no longer leads back to it.
template <class Node>
bool linked(Node const* p) {
    return p->prev->next == p;
}

template <class Node>
bool equals(Node const* a, Node const* b) {
    return a->x == b->x && a->y == b->y;
}

template <class T>
int sign(T v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Whether q, collinear with p and r, lies within their bounding box.
template <class Node>
bool onSegment(Node const* p, Node const* q, Node const* r) {
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

// A share of the rings' area that triangles may miss or add before the rings
// are searched for crossings: float rounding in the ear tests leaves far
// less, and a crossing whose parts cover less costs no more than that.
constexpr double kCoverTolerance = 1e-6;
// Pairs of edges tested in all in the search for crossings, some tens of
// milliseconds at most on a ring whose edges overlap along both axes.
constexpr std::size_t kCrossingBudget = std::size_t(1) << 24;
// Crossings cut at most, unless the polygon has more points. Cutting costs
// steps near the crossings' count (times a logarithm), but clipping a ring
// that touches itself at every cut can cost their square: some tens of
// milliseconds at this count. Past it the polygon is refused.
constexpr std::size_t kMostCrossings = 6144;
// Steps of the search for diagonals per point of rings left uncut (too
// costly to search for crossings): some tens of milliseconds for the
// largest polygon.
constexpr std::size_t kSplitStepsPerPoint = 256;
// Pairs per edge along x below which y is not tried.
constexpr std::size_t kPairsPerEdge = 16;

// Edges crossed in all by the tests of single points against the rings,
// a few milliseconds at most.
constexpr std::size_t kPointCheckBudget = std::size_t(1) << 21;

// Whether (px, py) is inside the rings by the even-odd rule or on one of
// their edges. Rings of fewer than three points bound nothing.
template <class Vector2, class N>
bool insideOrOnRings(std::vector<Vector2> const& points, std::vector<N> const& ringSizes, float px, float py) {
    bool inside = false;
    std::size_t start = 0;
    for (N size : ringSizes) {
        std::size_t const end = start + size;
        for (std::size_t i = start, j = end - 1; size >= 3 && i < end; j = i++) {
            double const x1 = points[j].x, y1 = points[j].y, x2 = points[i].x, y2 = points[i].y;
            double const cross = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
            if (cross == 0 && px >= std::min(x1, x2) && px <= std::max(x1, x2) && py >= std::min(y1, y2) &&
                py <= std::max(y1, y2)) {
                return true;
            }
            if ((y1 > py) != (y2 > py) && px < (x2 - x1) * (py - y1) / (y2 - y1) + x1) {
                inside = !inside;
            }
        }
        start = end;
    }
    return inside;
}

// Each byte with its bits spread to the even positions of 16.
constexpr std::array<std::uint16_t, 256> kSpreadByte = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned spread = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            spread |= ((v >> bit) & 1u) << (2 * bit);
        }
        table[v] = static_cast<std::uint16_t>(spread);
    }
    return table;
}();

// Spreads the low 16 bits to the even bit positions.
std::uint32_t spreadBits(std::uint32_t v) {
    return kSpreadByte[v & 0xFFu] | (static_cast<std::uint32_t>(kSpreadByte[(v >> 8) & 0xFFu]) << 16);
}

// A grid cell in 0 .. 32767, without branches; coordinates that are not
// finite land in cell 0 or 32767 instead of overflowing the conversion.
template <class T>
std::uint32_t gridCell(T v) {
    v = v > T(0) ? v : T(0);
    v = v < T(32767) ? v : T(32767);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

}  // namespace

// A bounding box tested in one step, without a branch per side: in the
// scans of the z list whether a node passes each side alone is close to a
// coin toss, and the mispredicted branches cost more than the comparisons
// (on one large ring, most of the ear test's time).
template <class T>
class PointBox {
public:
    PointBox(T x0, T y0, T x1, T y1) : x0(x0), y0(y0), x1(x1), y1(y1) {}
    // `xy` points at an x followed by its y.
    bool contains(T const* xy) const {
        return (xy[0] >= x0) & (xy[0] <= x1) & (xy[1] >= y0) & (xy[1] <= y1);
    }

private:
    T x0, y0, x1, y1;
};

#if defined(__SSE2__)
// Both coordinates compared at once; NaN is outside, as above.
template <>
class PointBox<float> {
public:
    PointBox(float x0, float y0, float x1, float y1)
        : lo(_mm_setr_ps(x0, y0, 0.0f, 0.0f)), hi(_mm_setr_ps(x1, y1, 0.0f, 0.0f)) {}
    bool contains(float const* xy) const {
        __m128 const v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(xy)));
        return (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi))) & 3) == 3;
    }

private:
    __m128 lo;
    __m128 hi;
};
#endif

template <class T, class N>
void EarcutT<T, N>::triangulate(std::vector<N>* out, std::vector<Vector2> const& points,
                                std::vector<N> const& ringSizes, std::vector<Vector2>* added) {
    indices = out;
    addedPoints = added;
    if (added != nullptr) {
        added->clear();
    }
    uncrossing = false;
    repairSteps = 0;
    leftUncut = false;
    refused = false;
    bool const read = clip(points, ringSizes);
    // A ring that crosses itself has parts of opposite turn, which ear
    // clipping covers as if they were inside, or leaves bare. Searching
    // every ring for crossings costs a good share of clipping it, so it is
    // done only where the rings or the triangles show signs of one;
    // clipping is then repeated with the rings cut at their crossings.
    if (read && added != nullptr && mayCross(points, ringSizes)) {
        uncrossing = true;
        clip(points, ringSizes);
        uncrossing = false;
    }
    releaseLarge();
}

// False when the input was refused or empty.
template <class T, class N>
bool EarcutT<T, N>::clip(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) {
    indices->clear();
    if (addedPoints != nullptr) {
        addedPoints->clear();
    }
    vertexCount = 0;
    nextAdded = points.size();
    splitSteps = 0;
    splitBudget = std::numeric_limits<std::size_t>::max();
    struggled = false;
    turnedOnce = true;
    hashing = false;
    indexing = false;
    clipping = false;
    if (points.empty() || ringSizes.empty()) {
        return false;
    }
    std::size_t const n = points.size();
    if (n > kMaxPoints) {
        common::log2Warn(common::kTagCore, "polygon of %zu points refused: positions are 16-bit", n);
        return false;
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
    rings.clear();
    Node* outer = linkedList(points, 0, ringSizes[0], true);
    rings.push_back(outer);
    // An outer ring of fewer than three distinct points has no inside; holes
    // bridged into it leave a ring the later steps walk without end.
    if (outer != nullptr && outer->next != outer->prev) {
        if (n > 1) {
            readHoles(points, ringSizes);
        }
        // A ring that does not turn round once crosses itself: clipping is
        // left to the run that cuts it there.
        if (!turnedOnce && !uncrossing && addedPoints != nullptr) {
            return true;
        }
        if (uncrossing) {
            uncross();
            if (refused) {
                return true;
            }
            outer = rings[0];
        }
        if (rings.size() > 1) {
            outer = eliminateHoles(points, ringSizes, outer);
        }
        // The points added at crossings count: a ring cut at many is long.
        hashing = nextAdded >= kHashingFrom;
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
            zScale = size != T(0) ? T(32767) / size : T(0);
        }
        // From here on a node's field holds what blocked it instead of its
        // ring position.
        forgetBlockers(outer);
        clipping = true;
        earcutLinked(outer, 0);
    }
    return true;
}

// Whether the rings may cross themselves or each other, judged from the
// clipping just done. A ring that does not cross itself turns round exactly
// once; one that crosses itself an odd number of times turns round an even
// number of times. Triangles that are all ears, cut off one by one from the
// ring or from the parts a cut split it into, cover the rings' area (outer
// less holes) exactly, whatever their shape. A cure's triangle (where the
// ring crossed itself locally), a part left bare or a hole left out can make
// the cover miss that area. A hole that crosses its outer ring makes the
// ring it is bridged into cross itself, or finds no bridge.
template <class T, class N>
bool EarcutT<T, N>::mayCross(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) const {
    return !turnedOnce || (struggled && coverMismatch(points, ringSizes) > kCoverTolerance);
}

// How far the triangles' area is from the outer ring's less the holes', as a
// share of the larger.
template <class T, class N>
double EarcutT<T, N>::coverMismatch(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) const {
    double covered = 0.0;
    std::vector<N> const& out = *indices;
    for (std::size_t t = 0; t + 2 < out.size(); t += 3) {
        Vector2 const& a = points[out[t]];
        Vector2 const& b = points[out[t + 1]];
        Vector2 const& c = points[out[t + 2]];
        covered += std::abs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                            (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y));
    }
    double rings = 0.0;
    std::size_t start = 0;
    for (std::size_t r = 0; r < ringSizes.size(); ++r) {
        std::size_t const end = start + ringSizes[r];
        double twice = 0.0;
        for (std::size_t i = start, j = end - 1; i < end; j = i++) {
            twice += (static_cast<double>(points[j].x) - points[i].x) *
                     (static_cast<double>(points[j].y) + points[i].y);
        }
        rings += (r == 0 ? 1.0 : -1.0) * std::abs(twice);
        start = end;
    }
    double const scale = std::max(covered, std::abs(rings));
    // Not finite (hostile coordinates): nothing to compare.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return 0.0;
    }
    return std::abs(covered - rings) / scale;
}

// The node pool and the scratch arrays stay for the next polygon, unless a
// large one left them larger than a tile's polygons need.
template <class T, class N>
void EarcutT<T, N>::releaseLarge() {
    auto const trim = [](auto& v) {
        if (v.capacity() * sizeof(v[0]) > kKeptBytes) {
            std::remove_reference_t<decltype(v)>().swap(v);
        }
    };
    if (nodePool.getBlockSize() * sizeof(Node) > kKeptBytes) {
        nodePool.release();
    }
    trim(zEntries);
    trim(zScratch);
    trim(zKeys);
    trim(suspects);
    trim(candidates);
    trim(crossNodes);
    trim(crossEdges);
    trim(crossings);
    trim(crossStops);
    trim(crossRings);
    trim(sequenceNodes);
    crossSequence.trim(kKeptBytes);
    trim(rings);
    trim(ringNodes);
    trim(ringBands);
    for (BandLists* lists : {&bandNodes, &bandEdges}) {
        trim(lists->starts);
        trim(lists->entries);
        trim(lists->heads);
        trim(lists->links);
    }
}

// How often the direction of the ring's edges turns round, for mayCross:
// counted where it passes that of +x. A turn is the smaller angle between
// two edges, so it passes +x turning left from below or right from above.
// Edges of no length have no direction and are passed over. Without
// branches, and four edges at a time where SSE2 is there: on the small
// rings of buildings, read once each, branches on the turns would cost more
// than the arithmetic, and the count one edge at a time about a tenth of
// the clipping.
template <class T, class N>
int EarcutT<T, N>::countTurns(std::vector<Vector2> const& points, std::size_t start, std::size_t count) {
    Vector2 const* const ring = points.data() + start;
    // The turn from edge d into edge e.
    auto const turnAt = [](T dx, T dy, T ex, T ey) {
        T const turn = dx * ey - dy * ex;
        return static_cast<int>((dy < 0) & (ey >= 0) & (turn > 0)) -
               static_cast<int>((dy >= 0) & (ey < 0) & (turn < 0));
    };
    // A ring that repeats its first point at its end has an edge of no
    // length there, and is the same ring without that point.
    std::size_t m = count;
    if (m > 1 && ring[m - 1].x == ring[0].x && ring[m - 1].y == ring[0].y) {
        --m;
    }
    // Each edge by the point it leads to; the first wraps round the ring's
    // end.
    auto const edge = [ring, m](std::size_t i, T* ex, T* ey) {
        std::size_t const h = i > 0 ? i - 1 : m - 1;
        *ex = ring[i].x - ring[h].x;
        *ey = ring[i].y - ring[h].y;
    };
    int turns = 0;
    bool moving = m > 1;
    T dx = 0;
    T dy = 0;
    edge(m - 1, &dx, &dy);
    // Edges i to end, each turned into from the one before (d on entry).
    auto const alongRing = [&](std::size_t i, std::size_t end) {
        for (; i < end; ++i) {
            T ex, ey;
            edge(i, &ex, &ey);
            moving = moving & ((ex != 0) | (ey != 0));
            turns += turnAt(dx, dy, ex, ey);
            dx = ex;
            dy = ey;
        }
    };
    std::size_t i = std::min<std::size_t>(m, 2);
    alongRing(0, i);
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, float> && sizeof(Vector2) == 2 * sizeof(float)) {
        // Four edges at a time, from the third on: their ends, their starts
        // and the starts of the edges before as x and y vectors.
        float const* const xy = &ring[0].x;
        auto const split = [xy](std::size_t at, __m128* x, __m128* y) {
            __m128 const a = _mm_loadu_ps(xy + 2 * at);
            __m128 const b = _mm_loadu_ps(xy + 2 * at + 4);
            *x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            *y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        };
        if (i + 4 <= m) {
            __m128 const zero = _mm_setzero_ps();
            __m128i up = _mm_setzero_si128();
            __m128i down = _mm_setzero_si128();
            __m128 still = _mm_setzero_ps();
            for (; i + 4 <= m; i += 4) {
                __m128 x0, y0, x1, y1, x2, y2;
                split(i - 2, &x0, &y0);
                split(i - 1, &x1, &y1);
                split(i, &x2, &y2);
                __m128 const ddx = _mm_sub_ps(x1, x0);
                __m128 const ddy = _mm_sub_ps(y1, y0);
                __m128 const ex = _mm_sub_ps(x2, x1);
                __m128 const ey = _mm_sub_ps(y2, y1);
                __m128 const turn = _mm_sub_ps(_mm_mul_ps(ddx, ey), _mm_mul_ps(ddy, ex));
                __m128 const left = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(ddy, zero), _mm_cmpge_ps(ey, zero)),
                                               _mm_cmpgt_ps(turn, zero));
                __m128 const right = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(ddy, zero), _mm_cmplt_ps(ey, zero)),
                                                _mm_cmplt_ps(turn, zero));
                // Each mask lane is -1 where it holds.
                up = _mm_sub_epi32(up, _mm_castps_si128(left));
                down = _mm_sub_epi32(down, _mm_castps_si128(right));
                still = _mm_or_ps(still, _mm_and_ps(_mm_cmpeq_ps(ex, zero), _mm_cmpeq_ps(ey, zero)));
            }
            alignas(16) std::int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_sub_epi32(up, down));
            turns += lanes[0] + lanes[1] + lanes[2] + lanes[3];
            moving = moving & (_mm_movemask_ps(still) == 0);
            edge(i - 1, &dx, &dy);
        }
    }
#endif
    alongRing(i, m);
    if (moving) {
        return turns;
    }
    // Points on each other inside the ring: each edge turned into from the
    // last one that moved.
    dx = 0;
    dy = 0;
    for (std::size_t k = count; k-- > 1 && dx == 0 && dy == 0;) {
        dx = ring[k].x - ring[k - 1].x;
        dy = ring[k].y - ring[k - 1].y;
    }
    turns = 0;
    for (std::size_t k = 0, j = count - 1; k < count; j = k++) {
        T const ex = ring[k].x - ring[j].x;
        T const ey = ring[k].y - ring[j].y;
        turns += turnAt(dx, dy, ex, ey);
        bool const moves = (ex != 0) | (ey != 0);
        dx = moves ? ex : dx;
        dy = moves ? ey : dy;
    }
    return turns;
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
    // Once one ring turns otherwise, mayCross needs no more counts.
    if (count >= 3 && turnedOnce) {
        int const turns = countTurns(points, start, count);
        turnedOnce = turns == 1 || turns == -1;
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

// Cuts the rings where they cross themselves or each other, so that they
// only touch there: both edges get a node at the crossing (one added point).
// Where a ring crosses itself, the ring between the two nodes is turned
// round; the two passes through the point then turn back at it instead of
// crossing over. Where two rings cross, they are joined there into one ring
// (each node goes on along the other's ring), which passes the point twice
// in the same way; their later crossings are that ring's own. Every edge is
// still there, so the rings bound the same ground by the even-odd rule, and
// the parts of each ring left all turn one way; last each cut ring is
// turned round if it runs against the way of its kind (the outer ring's,
// or a hole's if every ring in it was a hole). A crossing is mended on its
// own: a turned stretch still crosses what it crossed before. The turns and
// joins are made in the rings' trees (crossSequence), each in steps that
// grow with the logarithm of the ring's length, and the nodes linked once
// as the trees read at the end: walking each stretch would cost the
// crossings times the points, and a ring that crosses itself everywhere has
// crossings as the square of its points. Rings that cross more often than
// are cut (or than their positions leave room for) are refused, and rings
// that would cost more to search than the budget left as they are, each
// with one warning.
template <class T, class N>
void EarcutT<T, N>::uncross() {
    crossNodes.clear();
    crossRings.clear();
    crossEdges.clear();
    for (std::size_t r = 0; r < rings.size(); ++r) {
        Node* const start = rings[r];
        // Fewer than three nodes bound nothing; a coordinate that is not
        // finite crosses nothing anywhere.
        if (start == nullptr || start->next->next == start) {
            continue;
        }
        std::size_t const first = crossNodes.size();
        Node* p = start;
        bool finite = true;
        do {
            finite = finite && std::isfinite(p->x) && std::isfinite(p->y);
            crossNodes.push_back(p);
            p = p->next;
        } while (p != start);
        if (!finite) {
            crossNodes.resize(first);
            continue;
        }
        crossRings.resize(crossNodes.size(), static_cast<std::uint32_t>(r));
        for (std::size_t e = first; e < crossNodes.size(); ++e) {
            Node const* a = crossNodes[e];
            Node const* b = a->next;
            std::size_t const following = e + 1 < crossNodes.size() ? e + 1 : first;
            crossEdges.push_back({{std::min(a->x, b->x), std::min(a->y, b->y)},
                                  {std::max(a->x, b->x), std::max(a->y, b->y)},
                                  {a->x, a->y},
                                  {b->x, b->y},
                                  static_cast<std::uint32_t>(e),
                                  static_cast<std::uint32_t>(following)});
        }
    }
    // Every crossing adds a point: past what 16-bit positions leave room
    // for, the rings cannot all be cut, and a ring cut at some of its
    // crossings only still crosses at the others; past kMostCrossings the
    // clipping would take too long. Either way the polygon is refused.
    std::size_t const room = kMaxPoints - std::min(kMaxPoints, nextAdded);
    std::size_t const most = std::min(room, std::max(kMostCrossings, nextAdded));
    repairSteps += crossEdges.size();
    Search const search = findCrossings(most);
    if (search == Search::none) {
        return;
    }
    if (search == Search::tooMany) {
        // Clipped as they are, such rings would cost the square of their
        // points for triangles that cover no part of them right.
        refused = true;
        common::log2Warn(common::kTagCore,
                         "polygon of %zu points not drawn: its rings cross more than %zu times, more than are cut",
                         nextAdded, most);
        return;
    }
    if (search == Search::tooCostly) {
        leftUncut = true;
        splitBudget = kSplitStepsPerPoint * nextAdded;
        common::log2Warn(common::kTagCore,
                         "polygon of %zu points drawn as it is: finding where its rings cross would test more "
                         "than %zu pairs of edges",
                         nextAdded, kCrossingBudget);
        return;
    }
    crossStops.clear();
    for (std::size_t k = 0; k < crossings.size(); ++k) {
        Crossing const& c = crossings[k];
        crossStops.push_back({c.edgeA, static_cast<std::uint32_t>(2 * k), c.alongA});
        crossStops.push_back({c.edgeB, static_cast<std::uint32_t>(2 * k + 1), c.alongB});
        addedPoints->emplace_back(c.x, c.y);
    }
    std::sort(crossStops.begin(), crossStops.end(), [](CrossingStop const& a, CrossingStop const& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.along < b.along;
    });
    Node* last = nullptr;
    std::uint32_t edge = 0;
    for (std::size_t i = 0; i < crossStops.size(); ++i) {
        CrossingStop const& stop = crossStops[i];
        if (i == 0 || stop.edge != edge) {
            edge = stop.edge;
            last = crossNodes[edge];
        }
        Crossing& c = crossings[stop.end / 2];
        last = insertNode(nextAdded + stop.end / 2, c.x, c.y, last);
        (stop.end % 2 == 0 ? c.nodeA : c.nodeB) = last;
    }
    nextAdded += crossings.size();
    // The rings that cross go into the ring trees, in their order with the
    // new nodes.
    crossCut.assign(rings.size(), 0);
    for (Crossing const& c : crossings) {
        crossCut[crossRings[c.edgeA]] = 1;
        crossCut[crossRings[c.edgeB]] = 1;
    }
    sequenceNodes.clear();
    crossSequence.reset(crossNodes.size() + 2 * crossings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (!crossCut[r]) {
            continue;
        }
        std::size_t const first = sequenceNodes.size();
        Node* p = rings[r];
        do {
            p->order = sequenceNodes.size();
            sequenceNodes.push_back(p);
            p = p->next;
        } while (p != rings[r]);
        crossSequence.addRing(static_cast<std::uint32_t>(first),
                              static_cast<std::uint32_t>(sequenceNodes.size() - first));
    }
    crossGroups.resize(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        crossGroups[r] = static_cast<std::uint32_t>(r);
    }
    for (Crossing const& c : crossings) {
        std::uint32_t const a = crossGroup(crossRings[c.edgeA]);
        std::uint32_t const b = crossGroup(crossRings[c.edgeB]);
        auto const itemA = static_cast<std::uint32_t>(c.nodeA->order);
        auto const itemB = static_cast<std::uint32_t>(c.nodeB->order);
        if (a == b) {
            crossSequence.reverseBetween(itemA, itemB);
        } else {
            // Into the earlier ring, so that the outer ring takes in what
            // crosses it.
            crossSequence.join(itemA, itemB);
            crossGroups[std::max(a, b)] = std::min(a, b);
        }
    }
    // Each cut ring linked as its tree reads.
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (crossGroups[r] != r || !crossCut[r]) {
            continue;
        }
        Node* previous = nullptr;
        Node* head = nullptr;
        crossSequence.each(static_cast<std::uint32_t>(rings[r]->order), [&](std::uint32_t item) {
            Node* const p = sequenceNodes[item];
            if (previous == nullptr) {
                head = p;
            } else {
                previous->next = p;
                p->prev = previous;
            }
            previous = p;
        });
        previous->next = head;
        head->prev = previous;
    }
    repairSteps += crossSequence.getSteps();
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (crossGroups[r] != r) {
            rings[r] = nullptr;
            continue;
        }
        if (!crossCut[r]) {
            continue;
        }
        Node* const start = rings[r];
        double sum = 0.0;
        Node* p = start;
        do {
            sum += (static_cast<double>(p->y) + p->next->y) * (static_cast<double>(p->x) - p->next->x);
            p = p->next;
        } while (p != start);
        if (sum != 0.0 && (sum > 0.0) != (r == 0)) {
            do {
                std::swap(p->prev, p->next);
                p = p->prev;
            } while (p != start);
        }
    }
}

// The earliest ring the ring was joined into, directly or through others.
template <class T, class N>
std::uint32_t EarcutT<T, N>::crossGroup(std::uint32_t ring) {
    while (crossGroups[ring] != ring) {
        ring = crossGroups[ring] = crossGroups[crossGroups[ring]];
    }
    return ring;
}

// Finds where the edges in crossEdges cross, each pair once: in order of
// their smallest x (or y), each edge is tested against those that follow it
// and start within its own range. Of the two axes the one with fewer such
// pairs is taken, x unless it has many: a ring may run along a line in
// either. Touching (an end on the other edge, or running along it) is no
// crossing. The search stops once it has found more than `most`, and is not
// made when it would cost more than its budget.
template <class T, class N>
typename EarcutT<T, N>::Search EarcutT<T, N>::findCrossings(std::size_t most) {
    std::size_t const m = crossEdges.size();
    // Sorts along the axis and answers how many pairs the sweep would test.
    auto const order = [this, m](int axis) {
        std::sort(crossEdges.begin(), crossEdges.end(),
                  [axis](EdgeBox const& a, EdgeBox const& b) { return a.lo[axis] < b.lo[axis]; });
        std::size_t pairs = 0;
        for (std::size_t i = 0; i < m; ++i) {
            auto const end =
                std::upper_bound(crossEdges.begin() + static_cast<std::ptrdiff_t>(i) + 1, crossEdges.end(),
                                 crossEdges[i].hi[axis], [axis](T v, EdgeBox const& b) { return v < b.lo[axis]; });
            pairs += static_cast<std::size_t>(end - crossEdges.begin()) - i - 1;
        }
        return pairs;
    };
    int axis = 0;
    std::size_t pairs = order(0);
    if (pairs > kPairsPerEdge * m) {
        std::size_t const alongY = order(1);
        axis = 1;
        if (alongY > pairs) {
            axis = 0;
            order(0);
        } else {
            pairs = alongY;
        }
    }
    crossings.clear();
    if (pairs > kCrossingBudget) {
        return Search::tooCostly;
    }
    int const across = 1 - axis;
    for (std::size_t i = 0; i < m; ++i) {
        EdgeBox const& box = crossEdges[i];
        if (crossings.size() > most) {
            return Search::tooMany;
        }
        for (std::size_t k = i + 1; k < m && crossEdges[k].lo[axis] <= box.hi[axis]; ++k) {
            ++repairSteps;
            EdgeBox const& other = crossEdges[k];
            if (other.hi[across] < box.lo[across] || other.lo[across] > box.hi[across]) {
                continue;
            }
            if (other.edge == box.following || box.edge == other.following) {
                continue;
            }
            std::uint32_t const e = box.edge;
            std::uint32_t const f = other.edge;
            double const ax = box.from[0], ay = box.from[1], bx = box.to[0], by = box.to[1];
            double const cx = other.from[0], cy = other.from[1], dx = other.to[0], dy = other.to[1];
            // Which side of each edge the other's ends lie on.
            double const s1 = (dx - cx) * (ay - cy) - (dy - cy) * (ax - cx);
            double const s2 = (dx - cx) * (by - cy) - (dy - cy) * (bx - cx);
            if (!((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0))) {
                continue;
            }
            double const s3 = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
            double const s4 = (bx - ax) * (dy - ay) - (by - ay) * (dx - ax);
            if (!((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0))) {
                continue;
            }
            double const along = s1 / (s1 - s2);
            crossings.push_back({e, f, along, s3 / (s3 - s4), static_cast<T>(ax + along * (bx - ax)),
                                 static_cast<T>(ay + along * (by - ay)), nullptr, nullptr});
        }
    }
    if (crossings.size() > most) {
        return Search::tooMany;
    }
    return crossings.empty() ? Search::none : Search::found;
}

template <class T, class N>
void EarcutT<T, N>::readHoles(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) {
    std::size_t start = ringSizes[0];
    for (std::size_t k = 1; k < ringSizes.size(); ++k) {
        std::size_t const count = ringSizes[k];
        rings.push_back(linkedList(points, start, count, false));
        start += count;
    }
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::eliminateHoles(std::vector<Vector2> const& points,
                                                             std::vector<N> const& ringSizes, Node* outer) {
    std::vector<Node*> queue;
    // Each single point is tested against every ring, until a hostile
    // polygon of points has used up the budget: the rest are kept unchecked.
    std::size_t pointWork = 0;
    for (std::size_t k = 1; k < rings.size(); ++k) {
        Node* const list = rings[k];
        if (list == nullptr) {
            continue;
        }
        if (list == list->next) {
            // A point of its own is a vertex the triangles must use, which
            // only a point of the polygon can be: one outside would be
            // bridged across the outline and pull triangles out of it.
            pointWork += points.size();
            if (pointWork <= kPointCheckBudget && !insideOrOnRings(points, ringSizes, list->x, list->y)) {
                continue;
            }
            list->pinned = true;
        }
        Node* leftmost = list;
        list->suspect = degenerate(list);
        for (Node* p = list->next; p != list; p = p->next) {
            if (p->x < leftmost->x || (p->x == leftmost->x && p->y < leftmost->y)) {
                leftmost = p;
            }
            p->suspect = degenerate(p);
        }
        queue.push_back(leftmost);
    }
    if (queue.empty()) {
        return outer;
    }
    // Left to right; holes whose leftmost points meet are taken from the
    // lowest and, at one point, counter-clockwise by the slope of their first
    // edge, so that each finds the others it touches already bridged in.
    // NaN keys (hostile input, a one-point hole's slope) are mapped to fixed
    // values so that the order stays strict and weak.
    auto const key = [](T v, T nanValue) { return std::isnan(v) ? nanValue : v; };
    auto const slope = [](Node const* n) { return (n->next->y - n->y) / (n->next->x - n->x); };
    T const inf = std::numeric_limits<T>::infinity();
    std::sort(queue.begin(), queue.end(), [&](Node const* a, Node const* b) {
        T const ax = key(a->x, inf);
        T const bx = key(b->x, inf);
        if (ax != bx) {
            return ax < bx;
        }
        T const ay = key(a->y, inf);
        T const by = key(b->y, inf);
        if (ay != by) {
            return ay < by;
        }
        return key(slope(a), T(0)) < key(slope(b), T(0));
    });
    indexing = queue.size() * ringSizes[0] >= kIndexedWalksFrom * points.size();
    if (indexing) {
        T y0 = std::numeric_limits<T>::infinity();
        T y1 = -std::numeric_limits<T>::infinity();
        for (Vector2 const& v : points) {
            if (std::isfinite(v.y)) {
                y0 = std::min(y0, v.y);
                y1 = std::max(y1, v.y);
            }
        }
        std::size_t const bands = std::clamp<std::size_t>(points.size() / kNodesPerBand, 1, kMaxBands);
        bandMinY = y0 <= y1 ? y0 : T(0);
        bandScale = y0 < y1 ? static_cast<T>(static_cast<double>(bands) / (static_cast<double>(y1) - y0)) : T(0);
        bandCount = bands;
        bandLast = static_cast<T>(bands - 1);
        indexRings(outer, queue);
    }
    suspects.clear();
    orderRing(outer);
    Node* p = outer;
    do {
        if (degenerate(p)) {
            markSuspect(p);
        }
        p = p->next;
    } while (p != outer);
    for (Node* hole : queue) {
        outer = eliminateHole(hole, outer);
    }
    indexing = false;
    return outer;
}

template <class T, class N>
inline bool EarcutT<T, N>::degenerate(Node const* p) {
    return !p->pinned && (equals(p, p->next) || area(p->prev, p, p->next) == 0);
}

template <class T, class N>
void EarcutT<T, N>::markSuspect(Node* p) {
    p->suspect = true;
    suspects.push_back(p);
}

// Spreads the ring's positions evenly over the 64-bit range, from start.
template <class T, class N>
void EarcutT<T, N>::orderRing(Node* start) {
    std::size_t count = 0;
    Node* p = start;
    do {
        ++count;
        p = p->next;
    } while (p != start);
    std::uint64_t const step = std::numeric_limits<std::uint64_t>::max() / (count + 1);
    std::uint64_t position = 0;
    do {
        p->order = position;
        position += step;
        p = p->next;
    } while (p != start);
}

// Positions for the nodes a bridge put after `before`, up to `after`; the
// hole's points that were degenerate when it was read join the suspects.
template <class T, class N>
void EarcutT<T, N>::orderChain(Node* before, Node* after) {
    std::size_t count = 0;
    for (Node* p = before->next; p != after; p = p->next) {
        ++count;
        p->joined = true;
        if (p->suspect) {
            suspects.push_back(p);
        }
    }
    std::uint64_t const gap = after->order - before->order;
    if (gap <= count) {
        orderRing(before);
        return;
    }
    std::uint64_t const step = gap / (count + 1);
    std::uint64_t position = before->order;
    for (Node* p = before->next; p != after; p = p->next) {
        position += step;
        p->order = position;
    }
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::eliminateHole(Node* hole, Node* outer) {
    Node* bridge = indexing ? findHoleBridgeIndexed(hole, outer) : findHoleBridge(hole, outer);
    if (bridge == nullptr) {
        // Nothing of the outer ring to the left: the hole lies outside it,
        // or crosses it and is left out of a cover that needs it.
        struggled = true;
        return outer;
    }
    Node* b = splitPolygon(bridge, hole);
    orderChain(bridge, b->next->next);
    markSuspect(bridge);
    markSuspect(hole);
    markSuspect(b);
    markSuspect(b->next);
    if (indexing) {
        // The cut's new edges: bridge to hole, and the copies' b2 to a2 and
        // a2 onwards; the edge into b2 keeps its coordinates.
        indexEdge(bridge);
        indexNode(b);
        indexEdge(b);
        indexNode(b->next);
        indexEdge(b->next);
    }
    // A bridge to a touching point or along an edge leaves coincident or
    // collinear points at both ends; left in, they block the ears beside
    // them.
    filterBridged(b, b->next);
    // That walk may have taken the bridge itself: go back to the nearest
    // node still linked (a removed node keeps its links, and its prev no
    // longer leads back to it).
    while (bridge->prev->next != bridge) {
        bridge = bridge->prev;
    }
    return filterBridged(bridge, bridge->next);
}

// filterPoints while holes are bridged in, without its walk around the whole
// ring. That walk, once it removed a point, checks every node up to the last
// removal's predecessor; a node whose neighbours have not changed since it
// was last found sound passes unchanged. So only the suspects need a visit:
// the nodes not checked since their neighbours changed, and those a removal
// leaves with a new neighbour. They are visited in the walk's order (ring
// positions counted from start), so the same points go and the same end is
// returned.
template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::filterBridged(Node* start, Node* end) {
    if (!degenerate(start)) {
        start->suspect = false;
        return end;
    }
    std::uint64_t const origin = start->order;
    std::size_t live = 0;
    for (Node* s : suspects) {
        if (s->suspect && linked(s)) {
            s->suspect = false;
            suspects[live++] = s;
        }
    }
    suspects.resize(live);
    for (Node* s : suspects) {
        s->suspect = true;
    }
    std::sort(suspects.begin(), suspects.end(), AlongRing{origin});
    std::size_t next = 0;
    Node* p = start;
    while (true) {
        if (degenerate(p)) {
            p->suspect = false;
            p->next->suspect = true;
            p = end = dropNode(p);
            if (p == p->next) {
                break;
            }
            continue;
        }
        p->suspect = false;
        Node* q = p->next;
        if (q == end) {
            break;
        }
        if (!q->suspect) {
            while (next < suspects.size() && !(suspects[next]->suspect && linked(suspects[next]))) {
                ++next;
            }
            if (next == suspects.size()) {
                break;
            }
            q = suspects[next];
        }
        p = q;
    }
    suspects.clear();
    return end;
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::findHoleBridge(Node* hole, Node* outer) {
    Node* p = outer;
    T const hx = hole->x;
    T const hy = hole->y;
    T qx = -std::numeric_limits<T>::infinity();
    Node* m = nullptr;
    // The hole touches the ring at a vertex: bridge there with zero length.
    // The ring may pass that point more than once (it touches itself there,
    // or an earlier hole met it there): only a pass whose sector holds the
    // hole's corner keeps the bridge inside the polygon.
    Node* touching = nullptr;
    // Whether the ring's corner at p holds both edges of the hole leaving
    // that point: then the hole's corner lies inside the polygon's there.
    auto const holds = [hole](Node const* p) { return locallyInside(p, hole->prev) && locallyInside(p, hole->next); };
    // The nearest edge the ray from the hole to the left meets, and its
    // endpoint of smaller x.
    do {
        if (p->x == hx && p->y == hy) {
            if (touching == nullptr || (!holds(touching) && holds(p))) {
                touching = p;
            }
        } else if (touching == nullptr && hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            T const x = (p->next->x - p->x) * (hy - p->y) / (p->next->y - p->y) + p->x;
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < p->next->x ? p : p->next;
            }
        } else if (touching == nullptr && p->y == hy && p->next->y == hy && qx < hx &&
                   std::min(p->x, p->next->x) <= hx && hx <= std::max(p->x, p->next->x)) {
            // The hole's vertex lies on a horizontal edge, which the ray runs
            // along: it touches that edge.
            qx = hx;
            m = p->x < p->next->x ? p : p->next;
        }
        p = p->next;
    } while (p != outer);
    if (touching != nullptr) {
        return touching;
    }
    if (m == nullptr) {
        return nullptr;
    }
    // The hole touches an edge: its endpoint of smaller x.
    if (hx == qx) {
        return m;
    }
    // A vertex inside the triangle (hole, ray hit, m) would block the
    // bridge: take the one at the smallest angle to the ray instead; of
    // several at one point, the one whose sector holds the other's.
    Node const* stop = m;
    T const mx = m->x;
    T const my = m->y;
    T tanMin = std::numeric_limits<T>::infinity();
    p = m->next;
    while (true) {
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            inTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            T const tan = std::abs(hy - p->y) / (hx - p->x);
            if (locallyInside(p, hole) &&
                (tan < tanMin ||
                 (tan == tanMin && (p->x > m->x || (p->x == m->x && sectorContainsSector(m, p)))))) {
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
inline std::size_t EarcutT<T, N>::bandOf(T y) const {
    // Any banding that keeps the order of y serves, as long as nodes, edges
    // and queries share it: single precision, without branches, NaN in the
    // first band.
    T v = (y - bandMinY) * bandScale;
    v = v > T(0) ? v : T(0);
    v = v < bandLast ? v : bandLast;
    return static_cast<std::size_t>(static_cast<std::int32_t>(v));
}

template <class T, class N>
void EarcutT<T, N>::BandLists::reset(std::size_t bands) {
    starts.assign(bands + 1, 0);
    heads.assign(bands, 0);
    links.clear();
}

template <class T, class N>
void EarcutT<T, N>::BandLists::add(std::size_t band, Node* p) {
    links.push_back({p, heads[band]});
    heads[band] = static_cast<std::uint32_t>(links.size());
}

template <class T, class N>
template <class F>
void EarcutT<T, N>::BandLists::each(std::size_t band, F&& f) const {
    for (std::uint32_t i = starts[band]; i < starts[band + 1]; ++i) {
        f(entries[i]);
    }
    for (std::uint32_t i = heads[band]; i != 0; i = links[i - 1].next) {
        f(links[i - 1].node);
    }
}

// Every ring's nodes and edges, grouped by band in one array each (a
// counting sort); what bridges add later is chained per band. Nodes of holes
// not bridged in yet are skipped by their flag.
template <class T, class N>
void EarcutT<T, N>::indexRings(Node* outer, std::vector<Node*> const& holes) {
    bandNodes.reset(bandCount);
    bandEdges.reset(bandCount);
    // Each node, its band and the band of the node after it.
    ringNodes.clear();
    ringBands.clear();
    auto const gather = [this](Node* start) {
        std::size_t const first = ringBands.size();
        Node* p = start;
        do {
            ringNodes.push_back(p);
            ringBands.push_back({static_cast<std::uint32_t>(bandOf(p->y)), 0});
            p = p->next;
        } while (p != start);
        for (std::size_t i = first; i + 1 < ringBands.size(); ++i) {
            ringBands[i].second = ringBands[i + 1].first;
        }
        ringBands.back().second = ringBands[first].first;
    };
    gather(outer);
    for (Node* p : ringNodes) {
        p->joined = true;
    }
    for (Node* hole : holes) {
        gather(hole);
    }
    for (auto const& [b, next] : ringBands) {
        ++bandNodes.starts[b + 1];
        for (std::size_t e = std::min(b, next); e <= std::max(b, next); ++e) {
            ++bandEdges.starts[e + 1];
        }
    }
    for (std::size_t b = 0; b < bandCount; ++b) {
        bandNodes.starts[b + 1] += bandNodes.starts[b];
        bandEdges.starts[b + 1] += bandEdges.starts[b];
    }
    // Grown only: entries past the counts are left as they are.
    for (BandLists* lists : {&bandNodes, &bandEdges}) {
        if (lists->entries.size() < lists->starts[bandCount]) {
            lists->entries.resize(lists->starts[bandCount]);
        }
    }
    // The chain heads serve as fill cursors, and are empty again after.
    std::copy(bandNodes.starts.begin(), bandNodes.starts.end() - 1, bandNodes.heads.begin());
    std::copy(bandEdges.starts.begin(), bandEdges.starts.end() - 1, bandEdges.heads.begin());
    for (std::size_t i = 0; i < ringNodes.size(); ++i) {
        auto const& [b, next] = ringBands[i];
        bandNodes.entries[bandNodes.heads[b]++] = ringNodes[i];
        for (std::size_t e = std::min(b, next); e <= std::max(b, next); ++e) {
            bandEdges.entries[bandEdges.heads[e]++] = ringNodes[i];
        }
    }
    std::fill(bandNodes.heads.begin(), bandNodes.heads.end(), 0);
    std::fill(bandEdges.heads.begin(), bandEdges.heads.end(), 0);
}

template <class T, class N>
void EarcutT<T, N>::indexNode(Node* p) {
    bandNodes.add(bandOf(p->y), p);
}

template <class T, class N>
void EarcutT<T, N>::indexEdge(Node* p) {
    std::size_t const b0 = bandOf(std::min(p->y, p->next->y));
    std::size_t const b1 = bandOf(std::max(p->y, p->next->y));
    for (std::size_t b = b0; b <= b1; ++b) {
        bandEdges.add(b, p);
    }
}

// The bridge findHoleBridge finds, searched in the bands of the hole and of
// the triangle it checks instead of along the whole ring. Where the walk's
// order decides (several nodes or edges tie), the candidates are taken in
// that order: by their place in the ring counted from where the walk starts.
template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::findHoleBridgeIndexed(Node* hole, Node* outer) {
    T const hx = hole->x;
    T const hy = hole->y;
    if (!std::isfinite(hx) || !std::isfinite(hy)) {
        return findHoleBridge(hole, outer);
    }
    std::size_t const hb = bandOf(hy);
    candidates.clear();
    bandNodes.each(hb, [&](Node* p) {
        if (p->x == hx && p->y == hy && p->joined && linked(p)) {
            candidates.push_back(p);
        }
    });
    if (!candidates.empty()) {
        std::sort(candidates.begin(), candidates.end(), AlongRing{outer->order});
        Node* touching = nullptr;
        auto const holds = [hole](Node const* p) {
            return locallyInside(p, hole->prev) && locallyInside(p, hole->next);
        };
        for (Node* p : candidates) {
            if (touching == nullptr || (!holds(touching) && holds(p))) {
                touching = p;
            }
        }
        return touching;
    }
    // The nearest edge the ray to the left meets; of edges met at one x, the
    // first along the walk.
    T qx = -std::numeric_limits<T>::infinity();
    Node* m = nullptr;
    Node const* edge = nullptr;
    std::uint64_t const origin = outer->order;
    bandEdges.each(hb, [&](Node* p) {
        if (!p->joined || !linked(p)) {
            return;
        }
        Node* q = p->next;
        T x;
        if (hy <= p->y && hy >= q->y && q->y != p->y) {
            x = (q->x - p->x) * (hy - p->y) / (q->y - p->y) + p->x;
        } else if (p->y == hy && q->y == hy && std::min(p->x, q->x) <= hx && hx <= std::max(p->x, q->x)) {
            x = hx;
        } else {
            return;
        }
        if (x <= hx && (x > qx || (x == qx && edge != nullptr && p->order - origin < edge->order - origin))) {
            qx = x;
            m = p->x < q->x ? p : q;
            edge = p;
        }
    });
    if (m == nullptr) {
        return nullptr;
    }
    if (hx == qx) {
        return m;
    }
    T const mx = m->x;
    T const my = m->y;
    candidates.clear();
    std::size_t const b1 = bandOf(std::max(hy, my));
    for (std::size_t b = bandOf(std::min(hy, my)); b <= b1; ++b) {
        bandNodes.each(b, [&](Node* p) {
            if (hx >= p->x && p->x >= mx && hx != p->x &&
                inTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y) && p->joined &&
                linked(p) && locallyInside(p, hole)) {
                candidates.push_back(p);
            }
        });
    }
    // The walk starts after m and takes m last.
    std::sort(candidates.begin(), candidates.end(), AlongRing{m->next->order});
    T tanMin = std::numeric_limits<T>::infinity();
    for (Node* p : candidates) {
        T const tan = std::abs(hy - p->y) / (hx - p->x);
        if (tan < tanMin || (tan == tanMin && (p->x > m->x || (p->x == m->x && sectorContainsSector(m, p))))) {
            m = p;
            tanMin = tan;
        }
    }
    return m;
}

template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::splitPolygon(Node* a, Node* b) {
    Node* a2 = nodePool.construct(a->index, a->x, a->y);
    Node* b2 = nodePool.construct(b->index, b->x, b->y);
    Node* an = a->next;
    Node* bp = b->prev;
    if (clipping) {
        a->blocker = nullptr;
        b->blocker = nullptr;
        a2->blocker = nullptr;
        b2->blocker = nullptr;
    }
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

// Takes a degenerate node out; returns the node before it, whose edge is new.
template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::dropNode(Node* p) {
    removeNode(p);
    p = p->prev;
    if (indexing) {
        indexEdge(p);
    }
    return p;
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
        if (degenerate(p)) {
            p = end = dropNode(p);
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
inline std::int32_t EarcutT<T, N>::zOrder(T x, T y) const {
    std::uint32_t const gx = gridCell((x - minX) * zScale);
    std::uint32_t const gy = gridCell((y - minY) * zScale);
    return static_cast<std::int32_t>(spreadBits(gx) | (spreadBits(gy) << 1));
}

// The node that last kept this corner from being an ear keeps it so while
// the corner has the same neighbours (changing them forgets the node), the
// node is still in the ring and still reflex: the walk around the ring meets
// the same corners again and again, and this spares their search.
template <class T, class N>
inline bool EarcutT<T, N>::stillBlocked(Node const* ear) {
    Node const* k = ear->blocker;
    return k != nullptr && linked(k) && area(k->prev, k, k->next) >= 0;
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
            // A reflex corner, or one that the node found last time still
            // blocks, is no ear: most corners the walk meets end here.
            if (area(prev, ear, next) < 0 && !stillBlocked(ear) && (hashing ? isEarHashed(ear) : isEar(ear))) {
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
            // Clipping leaves points that now lie on a line or on each other
            // where the ring doubles back: filter them first, or the cure
            // sees no crossing there.
            ear = cureLocalIntersections(filterPoints(ear));
            pass = 2;
        } else {
            splitEarcut(ear);
            return;
        }
    }
}

// Whether no reflex node lies in the triangle of a convex corner; the node
// found is kept for stillBlocked.
template <class T, class N>
bool EarcutT<T, N>::isEar(Node* ear) const {
    Node const* a = ear->prev;
    Node const* b = ear;
    Node const* c = ear->next;
    T const ax = a->x, ay = a->y, bx = b->x, by = b->y, cx = c->x, cy = c->y;
    T const x0 = std::min({ax, bx, cx}), y0 = std::min({ay, by, cy});
    T const x1 = std::max({ax, bx, cx}), y1 = std::max({ay, by, cy});
    for (Node const* p = c->next; p != a; p = p->next) {
        if (p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && !(p->x == ax && p->y == ay) && !(p->x == cx && p->y == cy) &&
            inTriangle(ax, ay, bx, by, cx, cy, p->x, p->y) && area(p->prev, p, p->next) >= 0) {
            ear->blocker = p;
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
    T const ax = a->x, ay = a->y, bx = b->x, by = b->y, cx = c->x, cy = c->y;
    T const x0 = std::min({ax, bx, cx}), y0 = std::min({ay, by, cy});
    T const x1 = std::max({ax, bx, cx}), y1 = std::max({ay, by, cy});
    std::int32_t const minZ = zOrder(x0, y0);
    std::int32_t const maxZ = zOrder(x1, y1);
    // The bounding box rejects most nodes before the triangle arithmetic.
    static_assert(offsetof(Node, y) == offsetof(Node, x) + sizeof(T), "the box loads x and y together");
    PointBox<T> const box(x0, y0, x1, y1);
    auto const blocks = [&](Node const* p) __attribute__((always_inline)) {
        T const px = p->x;
        T const py = p->y;
        return box.contains(&p->x) && p != a && p != c && !(px == ax && py == ay) && !(px == cx && py == cy) &&
               inTriangle(ax, ay, bx, by, cx, cy, px, py) && area(p->prev, p, p->next) >= 0;
    };
    Node const* p = ear->prevInZ;
    Node const* n = ear->nextInZ;
    // Both directions at once: a blocking node is usually near the ear.
    while (p != nullptr && p->zValue >= minZ && n != nullptr && n->zValue <= maxZ) {
        if (blocks(p)) {
            ear->blocker = p;
            return false;
        }
        if (blocks(n)) {
            ear->blocker = n;
            return false;
        }
        p = p->prevInZ;
        n = n->nextInZ;
    }
    for (; p != nullptr && p->zValue >= minZ; p = p->prevInZ) {
        if (blocks(p)) {
            ear->blocker = p;
            return false;
        }
    }
    for (; n != nullptr && n->zValue <= maxZ; n = n->nextInZ) {
        if (blocks(n)) {
            ear->blocker = n;
            return false;
        }
    }
    return true;
}

template <class T, class N>
void EarcutT<T, N>::indexCurve(Node* start) {
    zEntries.clear();
    Node* p = start;
    do {
        if (p->zValue == 0) {
            p->zValue = zOrder(p->x, p->y);
        }
        zEntries.push_back({static_cast<std::uint32_t>(p->zValue), p});
        p = p->next;
    } while (p != start);
    sortLinked();
}

// Sorts the ring's nodes by z-order code, equal codes in ring order, and
// links them in that order. An array sorts far faster than the list's nodes,
// which lie scattered in memory: an insertion sort for a few nodes, a sort
// of the codes with the ring position below them for some hundreds, and a
// stable radix sort of the 30-bit codes in three digits of 10 bits for more.
template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::sortLinked() {
    std::size_t const count = zEntries.size();
    if (count < 32) {
        for (std::size_t i = 1; i < count; ++i) {
            ZEntry const e = zEntries[i];
            std::size_t j = i;
            for (; j > 0 && zEntries[j - 1].z > e.z; --j) {
                zEntries[j] = zEntries[j - 1];
            }
            zEntries[j] = e;
        }
    } else if (count < 2048) {
        zKeys.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            zKeys[i] = (static_cast<std::uint64_t>(zEntries[i].z) << 32) | i;
        }
        std::sort(zKeys.begin(), zKeys.end());
        zScratch.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            zScratch[i] = zEntries[static_cast<std::uint32_t>(zKeys[i])];
        }
        zEntries.swap(zScratch);
    } else {
        constexpr unsigned kBits = 10;
        constexpr std::size_t kBuckets = std::size_t(1) << kBits;
        std::uint32_t counts[3][kBuckets] = {};
        for (ZEntry const& e : zEntries) {
            ++counts[0][e.z & (kBuckets - 1)];
            ++counts[1][(e.z >> kBits) & (kBuckets - 1)];
            ++counts[2][(e.z >> (2 * kBits)) & (kBuckets - 1)];
        }
        zScratch.resize(count);
        for (unsigned digit = 0; digit < 3; ++digit) {
            std::uint32_t* bucket = counts[digit];
            unsigned const shift = digit * kBits;
            // One bucket holding every node: this digit is already in order.
            if (bucket[(zEntries[0].z >> shift) & (kBuckets - 1)] == count) {
                continue;
            }
            std::uint32_t sum = 0;
            for (std::size_t k = 0; k < kBuckets; ++k) {
                std::uint32_t const c = bucket[k];
                bucket[k] = sum;
                sum += c;
            }
            for (ZEntry const& e : zEntries) {
                zScratch[bucket[(e.z >> shift) & (kBuckets - 1)]++] = e;
            }
            zEntries.swap(zScratch);
        }
    }
    Node* prev = nullptr;
    for (ZEntry const& e : zEntries) {
        e.node->prevInZ = prev;
        if (prev != nullptr) {
            prev->nextInZ = e.node;
        }
        prev = e.node;
    }
    prev->nextInZ = nullptr;
    return zEntries.front().node;
}


template <class T, class N>
typename EarcutT<T, N>::Node* EarcutT<T, N>::cureLocalIntersections(Node* start) {
    Node* p = start;
    do {
        Node* a = p->prev;
        Node* b = p->next->next;
        if (!equals(a, b) && intersects(a, p, p->next, b) && locallyInside(a, b) && locallyInside(b, a)) {
            struggled = true;
            indices->push_back(a->index);
            indices->push_back(p->index);
            indices->push_back(b->index);
            removeNode(p);
            removeNode(p->next);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return filterPoints(p);
}

template <class T, class N>
void EarcutT<T, N>::splitEarcut(Node* start) {
    Node* a = start;
    do {
        for (Node* b = a->next->next; b != a->prev; b = b->next) {
            if (++splitSteps > splitBudget) {
                struggled = true;
                return;
            }
            if (a->index != b->index && isValidDiagonal(a, b)) {
                Node* c = splitPolygon(a, b);
                // A node that blocked a corner may now lie in the other half.
                forgetBlockers(a);
                forgetBlockers(c);
                a = filterPoints(a, a->next);
                c = filterPoints(c, c->next);
                earcutLinked(a, 0);
                earcutLinked(c, 0);
                return;
            }
        }
        a = a->next;
    } while (a != start);
    // No cut found: what is left stays bare.
    struggled = true;
}

template <class T, class N>
void EarcutT<T, N>::forgetBlockers(Node* start) {
    Node* p = start;
    do {
        p->blocker = nullptr;
        p = p->next;
    } while (p != start);
}

template <class T, class N>
bool EarcutT<T, N>::isValidDiagonal(Node* a, Node* b) const {
    if (a->next->index == b->index || a->prev->index == b->index) {
        return false;
    }
    if (equals(a, b)) {
        // Zero length: the orientation tests below pass only by degeneracy.
        // The one split it makes right is at a point where the ring touches
        // itself, both corners there reflex, so each half keeps its inside.
        return area(a->prev, a, a->next) > 0 && area(b->prev, b, b->next) > 0 && !intersectsPolygon(a, b);
    }
    // Locally inside at both ends, and not a cut that leaves the two halves
    // facing each other along a line; the walks of the ring last.
    return locallyInside(a, b) && locallyInside(b, a) &&
           (area(a->prev, a, b->prev) != 0 || area(a, b->prev, b) != 0) && !intersectsPolygon(a, b) &&
           middleInside(a, b);
}

template <class T, class N>
bool EarcutT<T, N>::intersectsPolygon(Node const* a, Node const* b) const {
    T const x0 = std::min(a->x, b->x), x1 = std::max(a->x, b->x);
    T const y0 = std::min(a->y, b->y), y1 = std::max(a->y, b->y);
    Node const* p = a;
    do {
        ++splitSteps;
        Node const* q = p->next;
        // Edges whose bounding box misses the diagonal's cannot meet it.
        bool const apart = (p->x < x0 && q->x < x0) || (p->x > x1 && q->x > x1) || (p->y < y0 && q->y < y0) ||
                           (p->y > y1 && q->y > y1);
        if (!apart && p->index != a->index && q->index != a->index && p->index != b->index &&
            q->index != b->index && intersects(p, q, a, b)) {
            return true;
        }
        p = p->next;
    } while (p != a);
    return false;
}

template <class T, class N>
bool EarcutT<T, N>::intersects(Node const* p1, Node const* q1, Node const* p2, Node const* q2) {
    int const o1 = sign(area(p1, q1, p2));
    int const o2 = sign(area(p1, q1, q2));
    int const o3 = sign(area(p2, q2, p1));
    int const o4 = sign(area(p2, q2, q1));
    if (o1 != o2 && o3 != o4) {
        return true;
    }
    // Collinear: they meet when an end of one lies on the other, which is
    // how a ring that runs back along itself shows.
    return (o1 == 0 && onSegment(p1, p2, q1)) || (o2 == 0 && onSegment(p1, q2, q1)) ||
           (o3 == 0 && onSegment(p2, p1, q2)) || (o4 == 0 && onSegment(p2, q1, q2));
}

template <class T, class N>
bool EarcutT<T, N>::locallyInside(Node const* a, Node const* b) {
    return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                         : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
}

// Whether the sector of m holds that of p, both at the same point.
template <class T, class N>
bool EarcutT<T, N>::sectorContainsSector(Node const* m, Node const* p) {
    return area(m->prev, m, p->prev) <= 0 && area(p->next, m, m->next) <= 0;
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
    if (clipping) {
        p->next->blocker = nullptr;
        p->prev->blocker = nullptr;
    }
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
                              std::vector<std::uint16_t> const& ringSizes, std::vector<Vector2>* added) {
    // Reused by the thread's next polygon: allocating the nodes and arrays
    // anew costs as much as clipping a small polygon.
    thread_local detail::EarcutT<T, std::uint16_t> earcut;
    earcut.triangulate(out, points, ringSizes, added);
}

template class TriangulatorT<float>;

}  // namespace varmo::geometry::polygon::processing
