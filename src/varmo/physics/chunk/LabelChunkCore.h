#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/chunk/ILabelChunk.h"

namespace varmo::physics::chunk {

// What the point and polyline label chunks share. Their names come from the
// label, and they have no 3-D bound: getBound answers one shared empty box.
// A label chunk is placed by its boxes alone, and every POI has two, so the
// mesh, index range, tags and geometry a chunk may carry are kept apart and
// made only when one is set.
class LabelChunkCore : public base::object::ObjectBase<ILabelChunk> {
public:
    using IndexList = IChunk::IndexList;

    // Only the label goes; geometry, tags and bounds stay.
    void reset() override { _label = nullptr; }
    VertexList const& getVertices() const override;
    void setVertices(VertexList const& vertices) override;
    void clearVertices() override;
    IndexList const& getIndices() const override;
    void setIndices(IndexList const& indices) override;
    void clearIndices() override;
    ICollisionMesh const* getMesh() const override { return _placement ? _placement->mesh : nullptr; }
    void setMesh(ICollisionMesh const* mesh) override { _placed().mesh = mesh; }
    std::uint32_t getIndexOffset() const override { return _placement ? _placement->indexOffset : 0; }
    void setIndexOffset(std::uint32_t offset) override { _placed().indexOffset = offset; }
    std::uint32_t getIndexLength() const override { return _placement ? _placement->indexLength : 0; }
    void setIndexLength(std::uint32_t length) override { _placed().indexLength = length; }
    std::string const& getTagInfo(std::uint32_t key) const override;
    void setTagInfo(std::uint32_t key, std::string const& text) override { _placed().tags[key] = text; }
    std::shared_ptr<bound::IBoundingVolume> const& getBound() const override { return _NullBound; }
    // The names follow the label's data; setting them does nothing.
    void setName(std::string const&) override {}
    std::string const& getName() const override;
    void setId(std::string const&) override {}
    std::string const& getId() const override;
    float getPadding() const override { return _padding; }
    physics::label::ILabel const* getLabel() const override { return _label; }
    void setLabel(physics::label::ILabel const* label) override { _label = label; }

    // Written by the owning icon or text.
    void setPadding(float padding) { _padding = padding; }

protected:
    LabelChunkCore();
    ~LabelChunkCore() override;

    // An empty box made at start-up.
    static std::shared_ptr<bound::IBoundingVolume> const& _NullBound;

    physics::label::ILabel const* _label = nullptr;
    float _padding = 0.0f;

private:
    struct Placement {
        ICollisionMesh const* mesh = nullptr;
        std::uint32_t indexOffset = 0;
        std::uint32_t indexLength = 0;
        std::unordered_map<std::uint32_t, std::string> tags;
        IndexList indices;
        VertexList vertices;
    };

    Placement& _placed();
    template <class List>
    List const& _listOf(List Placement::*member) const;
    template <class List>
    void _assign(List Placement::*member, List const& list);
    template <class List>
    void _clear(List Placement::*member);

    std::unique_ptr<Placement> _placement;
};

}  // namespace varmo::physics::chunk
