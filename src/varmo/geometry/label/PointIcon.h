#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/PointAnchor.h"
#include "varmo/geometry/label/TransformBase.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::physics::chunk {
class PointLabelIconChunk;
}

namespace varmo::geometry::label {

// The icon part of a point label: one image anchored at the label's screen
// position, with badges drawn over it. Drawn as a screen-aligned sprite or
// as a decal lying on the map plane. Reads the label's anchor through a
// reference. An icon without an image measures and draws as 0 x 0.
class PointIcon : public base::object::ObjectBase<IIcon> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;

    explicit PointIcon(PointAnchor const& anchor);
    ~PointIcon() override;

    void reset() override;
    void makeBound() override;
    void makeCompetitionBound(float factor) override;
    void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const override;
    int fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                     Vector2 const& texelScale) const override;
    Vector2 const& getScreenPosition() const override { return _anchor.screenPosition; }
    // The icon and each badge: one quad each.
    int getCount() const override { return 1 + static_cast<int>(_decorations.size()); }
    transition::Transition const& getTransition() const override { return _transition; }
    void setTransition(transition::Transition const& transition) override { _transition = transition; }
    Vector2 const& getCenter() const override { return _center; }
    Vector2 const& getOrigin() const override { return _origin; }
    void setOrigin(Vector2 const& origin) override;
    std::shared_ptr<image::ImageData> const& getImage() const override { return _image; }
    ITransform& getTransform() override { return _transform; }
    TransformData const& getTransformData() const override { return _transform.getData(); }
    float getAlpha() const override { return _alpha; }
    void setAlpha(float alpha) override { _alpha = alpha; }
    void setDecal(bool decal) override;
    bool getDecal() const override { return _decal; }
    void setPadding(float padding) override;
    std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const override { return _chunkHandle; }
    bool getDimmed() const override { return _dimmed; }
    void addBadge(std::shared_ptr<badge::IBadge> const& badge) override;
    void removeBadge(std::string const& id) override;
    void clearBadge() override;
    std::vector<std::shared_ptr<badge::IBadge>> const& getDecorations() const override { return _decorations; }
    void setImage(std::shared_ptr<image::ImageData> const& image) override;

    // For the label's transition copy: badges are shared, the chunk and the
    // label's fields stay the copy's own.
    void copyFrom(PointIcon const& other);
    void setDimmed(bool dimmed) { _dimmed = dimmed; }
    physics::chunk::PointLabelIconChunk& getIconChunk() const;

private:
    using FillFunc = int (PointIcon::*)(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                                        Vector2 const& texelScale) const;

    int _doSpritefillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                              Vector2 const& texelScale) const;
    int _doDecalfillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                             Vector2 const& texelScale) const;
    void _updateCenter();
    Vector2 _imageSize() const;
    // The anchor used for measuring: none without an image.
    Vector2 _measuredCenter() const { return _image ? _center : Vector2(0.0f, 0.0f); }
    LabelQuad _texturedQuad(base::toolkit::PointT<int> const& at, Vector2 const& texelScale) const;

    float _alpha = 1.0f;
    Vector2 _origin{0.5f, 0.5f};
    Vector2 _center{0.0f, 0.0f};
    // The box makeBound gave the chunk, kept here as well: the vertex pass
    // then reads nothing of the chunk, a block of its own on the heap.
    math::primitive::AxisAlignedBox2T<float, float> _drawnBox;
    std::shared_ptr<image::ImageData> _image;
    std::vector<std::shared_ptr<badge::IBadge>> _decorations;
    PointTransform _transform;
    PointAnchor const& _anchor;
    transition::Transition _transition;
    FillFunc _currentFill = &PointIcon::_doSpritefillVertices;
    // Always a PointLabelIconChunk; kept as the interface hands it out.
    std::shared_ptr<physics::chunk::ILabelChunk> _chunkHandle;
    bool _dimmed = false;
    bool _decal = false;
};

}  // namespace varmo::geometry::label
