#pragma once

#include <array>
#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/PointAnchor.h"
#include "varmo/geometry/label/TransformBase.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::physics::chunk {
class PointLabelTextChunk;
}

namespace varmo::geometry::label {

// The text part of a point label: the rendered lines as one block placed
// around the icon by a layout, one quad for the block. It reads the label's
// screen position and view scale from its anchor.
class PointText : public base::object::ObjectBase<IText> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Size = base::toolkit::SizeT<unsigned int>;

    explicit PointText(PointAnchor const& anchor);
    ~PointText() override;

    void reset() override;
    // Throws std::out_of_range for a layout outside 0..4.
    void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const override;
    int fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                     Vector2 const& texelScale) const override;
    // Throws std::out_of_range for a layout outside 0..4, as draw does.
    void makeBound(IIcon const& icon) override;
    void makeCompetitionBound(float factor) override;
    int getCount() const override { return _count; }
    transition::Transition const& getTransition() const override { return _transition; }
    void setTransition(transition::Transition const& transition) override { _transition = transition; }
    std::vector<std::shared_ptr<image::ImageData>> const& getImages() const override { return _images; }
    Size const& getSize() const override { return _size; }
    void setSize(Size const& size) override { _size = size; }
    float getAlpha() const override { return _alpha; }
    void setAlpha(float alpha) override { _alpha = alpha; }
    style::LayoutType getLayout() const override { return _layout; }
    void setLayout(style::LayoutType layout) override { _layout = layout; }
    std::vector<style::LayoutType> const& getLayouts() const override { return *_layouts; }
    ITransform& getTransform() override { return _transform; }
    TransformData const& getTransformData() const override { return _transform.getData(); }
    void setPadding(float padding) override;
    std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const override { return _chunkHandle; }
    bool getShow() const override { return _show; }
    void setShow(bool show) override { _show = show; }
    virtual void clearImages();
    // An empty list is ignored: a text always has a candidate layout.
    virtual void setLayouts(std::vector<style::LayoutType> const& layouts);

    // Appends a line. A line's extra space, (lineSpace - 1) x its height,
    // counts once a further line follows.
    void addImage(std::shared_ptr<image::ImageData> const& image, float lineSpace);
    // For the label's transition copy: everything but the chunk, the show
    // flag and the label's fields.
    void copyFrom(PointText const& other);
    void setDimmed(bool dimmed) { _dimmed = dimmed; }
    bool getDimmed() const { return _dimmed; }
    std::vector<float> const& getLineSpaces() const override { return _lineSpaces; }
    physics::chunk::PointLabelTextChunk& getTextChunk() const;

private:
    using BoundFunc = Vector2 (*)(PointText const& text, IIcon const& icon);
    using DrawFunc = double (*)(PointText const& text, unsigned int lineWidth);

    static Vector2 _MakeBoundCenter(PointText const& text, IIcon const& icon);
    static Vector2 _MakeBoundTop(PointText const& text, IIcon const& icon);
    static Vector2 _MakeBoundBottom(PointText const& text, IIcon const& icon);
    static Vector2 _MakeBoundLeft(PointText const& text, IIcon const& icon);
    static Vector2 _MakeBoundRight(PointText const& text, IIcon const& icon);
    // The x offset of a line inside the block.
    static double _DrawTextImages(PointText const& text, unsigned int lineWidth);
    static double _DrawTextImagesLeft(PointText const& text, unsigned int lineWidth);
    static double _DrawTextImagesRight(PointText const& text, unsigned int lineWidth);
    static std::array<BoundFunc, 5> const _BoundFuncs;
    static std::array<DrawFunc, 5> const _DrawTextImagesFuncs;
    static BoundFunc _GetBoundFunc(style::LayoutType layout);
    static DrawFunc _GetDrawTextImagesFunc(style::LayoutType layout);

    float _alpha = 1.0f;
    style::LayoutType _layout = style::LayoutType::Bottom;
    // One of the few lists the labels' styles give, kept once for all texts.
    std::vector<style::LayoutType> const* _layouts;
    Size _size{0u, 0u};
    // The box makeBound gave the chunk, kept here as well: the vertex pass
    // then reads nothing of the chunk, a block of its own on the heap.
    math::primitive::AxisAlignedBox2T<float, float> _drawnBox;
    PointTransform _transform;
    std::vector<std::shared_ptr<image::ImageData>> _images;
    PointAnchor const& _anchor;
    transition::Transition _transition;
    // Always a PointLabelTextChunk; kept as the interface hands it out.
    std::shared_ptr<physics::chunk::ILabelChunk> _chunkHandle;
    int _count = 0;
    std::vector<float> _lineSpaces;
    bool _dimmed = false;
    bool _show = false;
};

}  // namespace varmo::geometry::label
