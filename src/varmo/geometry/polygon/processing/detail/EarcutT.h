#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "varmo/geometry/polygon/processing/detail/RingSequence.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::polygon::processing::detail {

// Hands out nodes from blocks and frees them all at once. Blocks are raw
// storage: a node is built only when it is handed out.
template <class Node>
class ObjectPool {
    static_assert(std::is_trivially_destructible_v<Node>, "nodes are released without destruction");

public:
    ObjectPool() = default;
    ObjectPool(ObjectPool const&) = delete;
    ObjectPool& operator=(ObjectPool const&) = delete;

    template <class... Args>
    Node* construct(Args&&... args) {
        if (blocks.empty() || used == blockSize) {
            blocks.push_back(std::unique_ptr<Slot[]>(new Slot[blockSize]));
            used = 0;
        }
        void* slot = &blocks.back()[used++];
        return ::new (slot) Node(std::forward<Args>(args)...);
    }
    // Takes back every node handed out; the one block a previous polygon
    // left stays when it holds `size` nodes.
    void reset(std::size_t size) {
        used = 0;
        if (blocks.size() == 1 && size <= blockSize) {
            return;
        }
        blocks.clear();
        blockSize = size > 0 ? size : 1;
    }
    void release() {
        blocks.clear();
        used = 0;
    }
    std::size_t getBlockSize() const { return blockSize; }

private:
    // Storage for one node, aligned as it is.
    struct Slot {
        alignas(Node) unsigned char bytes[sizeof(Node)];
    };
    std::vector<std::unique_ptr<Slot[]>> blocks;
    std::size_t blockSize = 1;
    std::size_t used = 0;
};

// Ear clipping over a ring of linked nodes: holes are bridged into the outer
// ring first, left to right; from 81 points on, a z-order index narrows the
// ear test; when no ear is left, coincident and collinear points are
// filtered, local self-intersections cured, and then the ring is split along
// a valid diagonal. Rings may touch each other or themselves at vertices.
// Where rings cross themselves or each other and the caller takes added
// points, they are cut at their crossings first (see uncross).
template <class T, class N>
class EarcutT {
public:
    using Vector2 = math::algebra::Vector2T<T, T>;

    struct Node {
        Node() = default;
        Node(N index_, T x_, T y_) : x(x_), y(y_), index(index_) {}

        // Ordered for size (a polygon of thousands of points should keep
        // its nodes in the second-level cache): the ring walks touch the
        // first four fields, the scans of the z list the first seven. x
        // and y stay adjacent: the ear test loads them together.
        T x = T(0);
        T y = T(0);
        Node* prev = nullptr;
        Node* next = nullptr;
        Node* prevInZ = nullptr;
        Node* nextInZ = nullptr;
        std::int32_t zValue = 0;
        N index = 0;
        bool pinned : 1 = false;
        // While holes are bridged in: whether the node may have become
        // degenerate since it was last checked; whether it is in the ring
        // yet.
        bool suspect : 1 = false;
        bool joined : 1 = false;
        union {
            // While holes are bridged in: the node's place in the ring, as
            // an offset that grows along it.
            std::uint64_t order = 0;
            // While ears are clipped: what last kept this corner from being
            // an ear; see stillBlocked.
            Node const* blocker;
        };
    };

    // Writes to `out`, and to `added` (when given) the points that indices
    // from points.size() on stand for; the instance may be reused for the
    // next polygon.
    void triangulate(std::vector<N>* out, std::vector<Vector2> const& points, std::vector<N> const& ringSizes,
                     std::vector<Vector2>* added);

    // What cutting the rings at their crossings cost in the last call, in
    // steps (edges and pairs of edges looked at, ring tree nodes visited);
    // whether the polygon was refused because its rings cross more often
    // than are cut, and whether they were clipped as they are because
    // searching them would cost more than the budget.
    std::size_t getRepairSteps() const { return repairSteps; }
    bool wasRefused() const { return refused; }
    bool wasLeftUncut() const { return leftUncut; }

private:
    // Orders nodes along the ring from the one at `origin`, as a walk from
    // there would meet them.
    struct AlongRing {
        std::uint64_t origin;
        bool operator()(Node const* a, Node const* b) const { return a->order - origin < b->order - origin; }
    };

    // Nodes (or edges, by their first node) per horizontal band: grouped in
    // one array, and chained per band for those added later.
    struct BandLists {
        struct Link {
            Node* node;
            std::uint32_t next;  // 1 + the index of the next link, or 0
        };
        std::vector<std::uint32_t> starts;
        std::vector<Node*> entries;
        std::vector<std::uint32_t> heads;
        std::vector<Link> links;

        void reset(std::size_t bands);
        void add(std::size_t band, Node* p);
        template <class F>
        void each(std::size_t band, F&& f) const;
    };

    // Where two edges cross: the edges by the position of their first node
    // in crossNodes, how far along each the crossing lies, and the nodes put
    // there.
    struct Crossing {
        std::uint32_t edgeA;
        std::uint32_t edgeB;
        double alongA;
        double alongB;
        T x;
        T y;
        Node* nodeA;
        Node* nodeB;
    };

    // An edge searched for crossings: its bounding box, its ends, its first
    // node's position in crossNodes and that of the edge after it in its
    // ring (edges that meet end to end do not cross).
    struct EdgeBox {
        T lo[2];
        T hi[2];
        T from[2];
        T to[2];
        std::uint32_t edge;
        std::uint32_t following;
    };

    // One end of a crossing on its edge: 2 * the crossing's position in
    // `crossings`, plus 1 for its second edge.
    struct CrossingStop {
        std::uint32_t edge;
        std::uint32_t end;
        double along;
    };

    // A node and its z-order code, for sorting the z list as an array.
    struct ZEntry {
        std::uint32_t z;
        Node* node;
    };

    bool clip(std::vector<Vector2> const& points, std::vector<N> const& ringSizes);
    bool mayCross(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) const;
    double coverMismatch(std::vector<Vector2> const& points, std::vector<N> const& ringSizes) const;
    Node* linkedList(std::vector<Vector2> const& points, std::size_t start, std::size_t count, bool clockwise);
    static int countTurns(std::vector<Vector2> const& points, std::size_t start, std::size_t count);
    void readHoles(std::vector<Vector2> const& points, std::vector<N> const& ringSizes);
    // What the search for crossings found.
    enum class Search { none, found, tooCostly, tooMany };

    void uncross();
    Search findCrossings(std::size_t most);
    std::uint32_t crossGroup(std::uint32_t ring);
    Node* eliminateHoles(std::vector<Vector2> const& points, std::vector<N> const& ringSizes, Node* outer);
    Node* eliminateHole(Node* hole, Node* outer);
    static Node* findHoleBridge(Node* hole, Node* outer);
    Node* findHoleBridgeIndexed(Node* hole, Node* outer);
    std::size_t bandOf(T y) const;
    void indexNode(Node* p);
    void indexEdge(Node* p);
    void indexRings(Node* outer, std::vector<Node*> const& holes);
    Node* splitPolygon(Node* a, Node* b);
    Node* filterPoints(Node* start, Node* end = nullptr);
    Node* filterBridged(Node* start, Node* end);
    Node* dropNode(Node* p);
    static bool degenerate(Node const* p);
    void markSuspect(Node* p);
    static void orderRing(Node* start);
    void orderChain(Node* before, Node* after);
    void earcutLinked(Node* ear, int pass);
    bool isEar(Node* ear) const;
    bool isEarHashed(Node* ear) const;
    static bool stillBlocked(Node const* ear);
    static void forgetBlockers(Node* start);
    void indexCurve(Node* start);
    Node* sortLinked();
    std::int32_t zOrder(T x, T y) const;
    Node* cureLocalIntersections(Node* start);
    void splitEarcut(Node* start);
    bool isValidDiagonal(Node* a, Node* b) const;
    bool intersectsPolygon(Node const* a, Node const* b) const;
    static bool intersects(Node const* p1, Node const* q1, Node const* p2, Node const* q2);
    static bool locallyInside(Node const* a, Node const* b);
    static bool sectorContainsSector(Node const* m, Node const* p);
    static bool middleInside(Node const* a, Node const* b);
    Node* insertNode(std::size_t index, T x, T y, Node* last);
    void removeNode(Node* p);

    void releaseLarge();

    std::vector<N>* indices = nullptr;
    std::size_t vertexCount = 0;
    // Whether rings are cut at their crossings, and where the points added
    // there go; the index the next one takes.
    bool uncrossing = false;
    // Whether clipping made a triangle that is no ear or left part of a
    // ring bare, or a hole found no bridge; whether every ring read turned
    // round exactly once.
    bool struggled = false;
    bool turnedOnce = true;
    std::vector<Vector2>* addedPoints = nullptr;
    std::size_t nextAdded = 0;
    // The rings as read, outer first: a node of each, or null where a ring
    // had no point; while cut at crossings, null for a ring joined into an
    // earlier one.
    std::vector<Node*> rings;
    // Scratch of uncross: the rings' nodes in order and the ring of each,
    // their edges by their smaller x, the crossings found, both ends of each
    // by edge, and per ring the earlier ring it was joined into (itself if
    // none) and whether it was cut.
    std::vector<Node*> crossNodes;
    std::vector<std::uint32_t> crossRings;
    std::vector<EdgeBox> crossEdges;
    std::vector<Crossing> crossings;
    std::vector<CrossingStop> crossStops;
    std::vector<std::uint32_t> crossGroups;
    std::vector<std::uint8_t> crossCut;
    // The cut rings' nodes as items of crossSequence, where they are turned
    // round and joined; each node's `order` holds its item meanwhile.
    std::vector<Node*> sequenceNodes;
    RingSequence crossSequence;
    std::size_t repairSteps = 0;
    bool refused = false;
    bool leftUncut = false;
    // Where rings left uncut cross everywhere, the search for a diagonal to
    // split along finds few, each after walks of the ring: it stops after
    // this many steps (candidates tried, edges walked), leaving the rest
    // bare.
    mutable std::size_t splitSteps = 0;
    std::size_t splitBudget = 0;
    bool hashing = false;
    // Whether ears are being clipped, no longer holes bridged in.
    bool clipping = false;
    T minX = T(0);
    T maxX = T(0);
    T minY = T(0);
    T maxY = T(0);
    // Grid cells per unit of the z-order curve. The ear test only needs
    // codes that never decrease as x or y grow, so single precision serves.
    T zScale = T(0);
    ObjectPool<Node> nodePool;
    // While holes are bridged into a large ring: its nodes by the horizontal
    // band of their y, and its edges (by their first node) in every band
    // their y range meets, so that a bridge is searched near its hole only.
    // Entries of removed nodes stay and are skipped.
    bool indexing = false;
    T bandMinY = T(0);
    T bandScale = T(0);
    T bandLast = T(0);
    std::size_t bandCount = 0;
    BandLists bandNodes;
    BandLists bandEdges;
    std::vector<Node*> ringNodes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ringBands;
    // While holes are bridged in: nodes that may be degenerate, in no order;
    // some of them already checked.
    std::vector<Node*> suspects;
    // Scratch of the indexed bridge search.
    std::vector<Node*> candidates;
    // Scratch of sortLinked, kept between the sub-polygons of one call.
    std::vector<ZEntry> zEntries;
    std::vector<ZEntry> zScratch;
    std::vector<std::uint64_t> zKeys;
};

extern template class EarcutT<float, std::uint16_t>;

}  // namespace varmo::geometry::polygon::processing::detail
