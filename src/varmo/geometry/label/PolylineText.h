/*
 * Answers the text interface for a label whose glyphs are handled elsewhere: drawing and bounding
 * do nothing and the counts are zero. What callers set, such as alpha, layout, size and images, is
 * stored and handed back, but no code here turns it into output. The part still has a real chunk
 * and transform, because the interface returns both by reference.
 */
#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/TransformBase.h"

namespace varmo::view {
// A forward declaration is enough, since the view is only passed by reference here.
class IRenderView;
}
namespace varmo::physics::chunk {
class PolylineLabelChunk;
}

namespace varmo::geometry::label {

// The text part a polyline label needs for the label contract. The glyphs
// are placed, bounded and drawn by the label's PolylineIcon, so this part
// draws and bounds nothing.
class PolylineText : public base::object::ObjectBase<IText> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Size = base::toolkit::SizeT<unsigned int>;

    PolylineText(view::IRenderView const& view, Vector2 const& screenPosition);
    ~PolylineText() override;

    void reset() override;
    void draw(image::ImageData*, base::toolkit::PointT<int> const&) const override {}
    // Reports zero quads and leaves the output untouched, in agreement with getCount.
    int fillVertices(base::container::ByteArray*, base::toolkit::PointT<int> const&, Vector2 const&) const override {
        return 0;
    }
    void makeBound(IIcon const&) override {}
    void makeCompetitionBound(float) override {}
    int getCount() const override { return 0; }
    transition::Transition const& getTransition() const override { return _transition; }
    void setTransition(transition::Transition const& transition) override { _transition = transition; }
    std::vector<std::shared_ptr<image::ImageData>> const& getImages() const override { return _images; }
    Size const& getSize() const override { return _size; }
    void setSize(Size const& size) override { _size = size; }
    float getAlpha() const override { return _alpha; }
    void setAlpha(float alpha) override { _alpha = alpha; }
    style::LayoutType getLayout() const override { return _layout; }
    void setLayout(style::LayoutType layout) override { _layout = layout; }
    std::vector<style::LayoutType> const& getLayouts() const override { return _layouts; }
    ITransform& getTransform() override { return _transform; }
    TransformData const& getTransformData() const override { return _transform.getData(); }
    // Goes straight to the chunk; no copy is kept in this class.
    void setPadding(float padding) override;
    std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const override { return _chunkHandle; }
    bool getShow() const override { return _show; }
    void setShow(bool show) override { _show = show; }

    // Appends, so clearImages or reset must come first when the images are to be replaced.
    virtual void addImage(std::shared_ptr<image::ImageData> const& image) { _images.push_back(image); }
    virtual void clearImages() { _images.clear(); }
    virtual void setLayouts(std::vector<style::LayoutType> const& layouts) { _layouts = layouts; }

    // The concrete type, which the label needs to set and clear the chunk's link back to itself;
    // getChunk gives the same object through the interface.
    physics::chunk::PolylineLabelChunk& getPolylineChunk() const { return *_chunk; }
    Vector2 const& getScreenPosition() const { return _screenPosition; }

private:
    float _alpha = 1.0f;
    style::LayoutType _layout = style::LayoutType::Bottom;
    std::vector<style::LayoutType> _layouts;
    Size _size{0u, 0u};
    // Bound to the view's camera at construction.
    PolylineTransform _transform;
    std::vector<std::shared_ptr<image::ImageData>> _images;
    // Refers to the owner's field, so the owner must outlive this part and must not move.
    Vector2 const& _screenPosition;
    transition::Transition _transition;
    // Must stay declared before _chunkHandle, which is initialized from it.
    std::shared_ptr<physics::chunk::PolylineLabelChunk> _chunk;
    // The same chunk as the interface hands it out.
    std::shared_ptr<physics::chunk::ILabelChunk> _chunkHandle;
    // Starts hidden and is changed by setShow alone.
    bool _show = false;
};

}  // namespace varmo::geometry::label
