#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::physics {
class ICollisionMesh;
}
namespace varmo::physics::bound {
class IBoundingVolume;
}

namespace varmo::physics::chunk {

// The answer for a missing tag or name, shared by every chunk kind.
inline std::string const& NoChunkText() {
    static std::string const empty;
    return empty;
}

// The unit of pickable geometry: vertices and 16-bit triangle indices with
// the volume around them, the owning mesh, the range of the mesh's index
// buffer it covers, a name, an id and text tags by key. A vertex (x, y, z, w)
// stands for the point (x, y, z + w): w is a height added to z.
class IChunk : public base::object::IObject {
public:
    using Vertex = math::algebra::Vector4T<float, float>;
    using VertexList = std::vector<Vertex>;
    using IndexList = std::vector<std::uint16_t>;

    // Forgets mesh, index range, tags and name.
    virtual void reset() = 0;
    virtual VertexList const& getVertices() const = 0;
    virtual void setVertices(VertexList const& vertices) = 0;
    virtual void clearVertices() = 0;
    virtual IndexList const& getIndices() const = 0;
    virtual void setIndices(IndexList const& indices) = 0;
    virtual void clearIndices() = 0;
    virtual ICollisionMesh const* getMesh() const = 0;
    virtual void setMesh(ICollisionMesh const* mesh) = 0;
    virtual std::uint32_t getIndexOffset() const = 0;
    virtual void setIndexOffset(std::uint32_t offset) = 0;
    virtual std::uint32_t getIndexLength() const = 0;
    virtual void setIndexLength(std::uint32_t length) = 0;
    // An empty text for a key without a tag.
    virtual std::string const& getTagInfo(std::uint32_t key) const = 0;
    virtual void setTagInfo(std::uint32_t key, std::string const& text) = 0;
    virtual std::shared_ptr<bound::IBoundingVolume> const& getBound() const = 0;
    virtual void setName(std::string const& name) = 0;
    virtual std::string const& getName() const = 0;
    virtual void setId(std::string const& id) = 0;
    virtual std::string const& getId() const = 0;
};

}  // namespace varmo::physics::chunk
