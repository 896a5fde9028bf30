#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/layer/IOrderedExtractor.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::geometry::style {
class IStyles;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::graphics::material {
class IMaterial;
}
namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::scene::mesh {
class IMesh;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::api::shape {

// What a polyline's build leaves for its layer's batch: its one draw range
// (distance-field vertices as offsets from the shape's position, 16-bit
// indices from the first) and the palette it is drawn with. The arrays are
// the ones the shape's own mesh was uploaded from (and is again, once the
// batch let its buffers go), shared, never written.
struct LineBatchSource {
    std::shared_ptr<base::container::ByteArray> vertices;
    std::shared_ptr<base::container::ByteArray> indices;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::shared_ptr<geometry::style::IStyles> styles;
    std::vector<geometry::serialization::w8q::RenderableParameter> parameters;
    bool solidOnly = false;
};

// The polylines of one layer drawn in a few draws. Shapes that the pass
// would draw alike (the same palette and solid-only mark) and that lie
// within kReach of one origin share vertex and index buffers: each entered
// shape's vertices are re-based once from its own position onto the origin
// (the position of the first shape of the group) and appended, in the
// layer's draw order, so that a stretch of shapes that follow one another in
// that order is one index range, drawn by one renderable.
//
// Draw order: a range holds each shape's indices whole (its lines'
// outlines, then their bodies, as its build filed them) one shape after the
// other in the layer's order (ascending z-order, ties in the order shapes
// entered the layer), so a merged draw lays down the very triangles in the
// very order the shapes' own draws would: no outline of a later shape moves
// under a body of an earlier one, nor the reverse. Shapes are merged only
// when they are next to each other in that order; any other shape between
// them (another palette, a polygon, a shape drawn alone) ends the range.
//
// A shape is drawn from its own buffers, in its place, while anything the
// shared draw cannot carry differs: a tint (a fade's alpha), a host
// position, scale or orientation. Its own buffers are let go when it enters
// (the shared ones hold its vertices) and made again from its source the
// first time it is drawn by itself; a shape shown outside any batch is
// given them back by its owner (Dress). A hidden or culled shape is left
// out as it would be. When shapes leave the batch or change places (z-order,
// re-shown at the end), their group's buffers are laid out again in the
// current order at the next frame; a frame that changes nothing uploads
// nothing.
//
// The re-basing costs what any change of origin costs the vertices' float
// positions: the shape's pixels may differ from its own draw's by one unit
// on a few anti-aliased edge pixels. Render thread.
class LineBatch final : public scene::layer::IOrderedExtractor {
public:
    using ShapePtr = std::shared_ptr<scene::node::shape::IShape>;
    using SourcePtr = std::shared_ptr<LineBatchSource const>;

    // How far, in map units along either axis, a shape's position may lie
    // from its group's origin: the offsets the floats hold grow by at most
    // this much, where a float's step is still below a thousandth of a unit.
    static constexpr double kReach = 8192.0;
    // A chunk's vertices, as a mesh uploads them at most.
    static constexpr std::uint32_t kMaxChunkVertices = 65534;

    explicit LineBatch(view::IRenderView* view);
    ~LineBatch() override;

    // `shape`, placed at `position` (what its source's vertices are offsets
    // from), is in the layer's scene layer and is drawn from the batch while
    // it stays there untouched; a shape entered again takes its new source.
    void enter(ShapePtr const& shape, SourcePtr const& source,
               math::algebra::Vector3T<double, double> const& position);
    // `shape` left the scene layer (or is drawn on its own from now on).
    void leave(scene::node::shape::IShape const* shape);
    // Drops every shape and every buffer.
    void clear();

    // Gives `shape`, whose own buffers a batch let go, buffers of its own
    // again, made from `source`; nothing for a shape that has them, or of
    // more than one mesh, or without a device.
    static void Dress(scene::node::shape::IShape& shape, LineBatchSource const& source,
                      graphics::device::IGraphicsDevice* device);

    void extract(ShapeList const& shapes, scene::traverser::IShapeCollector& collector) override;

    // At most this many shapes per draw (0: no limit). One draws every
    // shape by itself from the shared buffers: the same triangles in the
    // same order, to hold a merged frame against.
    void setMaxShapesPerDraw(std::size_t count) { _maxShapesPerDraw = count; }
    std::size_t getShapeCount() const { return _entries.size(); }

private:
    struct Chunk;
    struct Group;
    struct Entry {
        ShapePtr shape;
        SourcePtr source;
        math::algebra::Vector3T<double, double> position;
        // The shape's transform while it sits where it entered, untouched.
        math::algebra::Matrix4T<double, double> placed;
        // The material of the shape's one renderable, which carries its
        // tint; null for a shape of another make, always drawn by itself.
        graphics::material::IMaterial const* tint = nullptr;
        // Its own buffers were let go: made again before it is drawn alone.
        bool bare = false;
        Group* group = nullptr;
        Chunk* chunk = nullptr;
        std::uint32_t firstIndex = 0;
    };

    // A run of shapes being merged into one draw.
    struct Run {
        Chunk* chunk = nullptr;
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        std::size_t shapes = 0;
    };

    Group& _groupOf(SourcePtr const& source, math::algebra::Vector3T<double, double> const& position);
    static ShapePtr _makeNode(math::algebra::Vector3T<double, double> const& origin);
    // Whether `entry` comes right after `run` in its group's buffers (at the
    // start of the next chunk when the run ended a full one).
    static bool _nextInLayout(Group const& group, Run const& run, Entry const& entry);
    // Appends the entry's geometry to its group's last chunk (a new one when
    // it is full); uploaded by _upload.
    void _place(Entry& entry);
    // Whether the shared draw shows the shape as its own draw would.
    static bool _drawsAlike(Entry const& entry);
    void _flush(Run& run, scene::traverser::IShapeCollector& collector);
    // The entry's shape from its own buffers, made again if they were let go.
    void _collectAlone(Entry& entry, scene::traverser::IShapeCollector& collector);
    void _upload();
    void _layOutAgain(Group& group);

    view::IRenderView* _view;
    std::unordered_map<scene::node::shape::IShape const*, Entry> _entries;
    // The entries of the last walk by place in the layer's list (null for a
    // shape of none), while no entry came or went: a layer whose list did
    // not change finds every entry without a look-up.
    std::vector<scene::node::shape::IShape const*> _walkShapes;
    std::vector<Entry*> _walkEntries;
    bool _walkKnown = false;
    std::vector<std::unique_ptr<Group>> _groups;
    std::size_t _maxShapesPerDraw = 0;
};

}  // namespace varmo::app::api::shape
