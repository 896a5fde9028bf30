#pragma once

#include <memory>
#include <string>

#include "varmo/physics/chunk/ChunkCore.h"
#include "varmo/physics/chunk/ILabelChunk.h"

namespace varmo::physics::chunk {

// What the point and polyline label chunks share. Their names come from the
// label, and they have no 3-D bound: getBound answers one shared empty box.
class LabelChunkCore : public ChunkCore<ILabelChunk> {
public:
    // Only the label goes; geometry, tags and bounds stay.
    void reset() override { _label = nullptr; }
    VertexList const& getVertices() const override { return _vertices; }
    void setVertices(VertexList const& vertices) override;
    void clearVertices() override { _vertices.clear(); }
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
    LabelChunkCore() = default;

    // An empty box made at start-up.
    static std::shared_ptr<bound::IBoundingVolume> const _NullBound;

    physics::label::ILabel const* _label = nullptr;
    float _padding = 0.0f;
    VertexList _vertices;
};

}  // namespace varmo::physics::chunk
