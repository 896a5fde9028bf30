#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::polygon::processing::detail {

// Hands out nodes from blocks and frees them all at once. Blocks are raw
// storage: a node is built only when it is handed out.
template <class Node>
class ObjectPool {
    static_assert(std::is_trivially_destructible_v<Node>, "nodes are released without destruction");
    static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks use the default alignment");

public:
    ObjectPool() = default;
    ObjectPool(ObjectPool const&) = delete;
    ObjectPool& operator=(ObjectPool const&) = delete;

    template <class... Args>
    Node* construct(Args&&... args) {
        if (blocks.empty() || used == blockSize) {
            blocks.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[blockSize * sizeof(Node)]));
            used = 0;
        }
        void* slot = blocks.back().get() + used++ * sizeof(Node);
        return ::new (slot) Node(std::forward<Args>(args)...);
    }
    void reset(std::size_t size) {
        blocks.clear();
        used = 0;
        blockSize = size > 0 ? size : 1;
    }
    std::size_t getBlockSize() const { return blockSize; }

private:
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::size_t blockSize = 1;
    std::size_t used = 0;
};

// Ear clipping over a ring of linked nodes: holes are bridged into the outer
// ring first, left to right; from 81 points on, a z-order index narrows the
// ear test; when no ear is left, coincident and collinear points are
// filtered, local self-intersections cured, and then the ring is split along
// a valid diagonal. Rings may touch each other or themselves at vertices.
template <class T, class N>
class EarcutT {
public:
    using Vector2 = math::algebra::Vector2T<T, T>;

    struct Node {
        Node() = default;
        Node(N index_, T x_, T y_) : x(x_), y(y_), index(index_) {}

        // Ordered for size: the ring walks touch the first four fields.
        T x = T(0);
        T y = T(0);
        Node* prev = nullptr;
        Node* next = nullptr;
        Node* prevInZ = nullptr;
        Node* nextInZ = nullptr;
        // What last kept this corner from being an ear; see stillBlocked.
        Node const* blocker = nullptr;
        std::int32_t zValue = 0;
        // While holes are bridged in: the node's place in the ring, as an
        // offset that grows along it, and whether it may have become
        // degenerate since it was last checked.
        std::uint64_t order = 0;
        N index = 0;
        bool pinned = false;
        bool suspect = false;
    };

    explicit EarcutT(std::vector<N>* out) : indices(out) {}

    void triangulate(std::vector<Vector2> const& points, std::vector<N> const& ringSizes);

private:
    // A node and its z-order code, for sorting the z list as an array.
    struct ZEntry {
        std::uint32_t z;
        Node* node;
    };

    Node* linkedList(std::vector<Vector2> const& points, std::size_t start, std::size_t count, bool clockwise);
    Node* eliminateHoles(std::vector<Vector2> const& points, std::vector<N> const& ringSizes, Node* outer);
    Node* eliminateHole(Node* hole, Node* outer);
    static Node* findHoleBridge(Node* hole, Node* outer);
    Node* findHoleBridgeIndexed(Node* hole, Node* outer);
    std::size_t bandOf(T y) const;
    void indexNode(Node* p);
    void indexEdge(Node* p);
    void indexRing(Node* start);
    Node* splitPolygon(Node* a, Node* b);
    Node* filterPoints(Node* start, Node* end = nullptr);
    Node* filterBridged(Node* start, Node* end);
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
    static void removeNode(Node* p);

    std::vector<N>* indices;
    std::size_t vertexCount = 0;
    bool hashing = false;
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
    double bandScale = 0.0;
    std::vector<std::vector<Node*>> bandNodes;
    std::vector<std::vector<Node*>> bandEdges;
    // While holes are bridged in: nodes that may be degenerate, in no order;
    // some of them already checked.
    std::vector<Node*> suspects;
    // Scratch of sortLinked, kept between the sub-polygons of one call.
    std::vector<ZEntry> zEntries;
    std::vector<ZEntry> zScratch;
    std::vector<std::uint64_t> zKeys;
};

extern template class EarcutT<float, std::uint16_t>;

}  // namespace varmo::geometry::polygon::processing::detail
