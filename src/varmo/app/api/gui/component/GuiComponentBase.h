#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/component/IGuiComponent.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::app::api::gui {
class GuiBase;
}

namespace varmo::app::api::gui::component {

class PickTap;

// The node of a GUI's component tree. The owning GUI drives three passes
// over it: pack (one atlas rectangle per component, children first), draw
// (lays the grid out and copies each visible image into its rectangle) and
// vertices (places the quads and the pick boxes). Sizes kept in points are
// multiplied by the dp scale (the view's display scale) where pixels are
// needed.
class GuiComponentBase : public base::event::EventDispatcherBase<IGuiComponent> {
public:
    using Vector4f = math::algebra::Vector4T<float, float>;
    using ByteArrayPtr = std::shared_ptr<base::container::ByteArray>;
    using ComponentPtr = std::shared_ptr<GuiComponentBase>;

    GuiComponentBase(GuiBase* owner, std::string id);
    ~GuiComponentBase() override;
    GuiComponentBase(GuiComponentBase const&) = delete;
    GuiComponentBase& operator=(GuiComponentBase const&) = delete;

    LayoutInfo const& getOrigin() const override { return _origin; }
    void setOrigin(LayoutInfo const& origin) override { _origin = origin; }
    void enableLayoutExpanding(bool enable) override { _layoutExpanding = enable; }
    bool isLayoutExpandingEnabled() const override { return _layoutExpanding; }
    void setCollisionable(bool collisionable) override { _collisionable = collisionable; }
    bool getCollisionable() const override { return _collisionable; }
    void setUsingFixedSize(bool use) override { _usingFixedSize = use; }
    bool getUsingFixedSize() const override { return _usingFixedSize; }
    void setFixedSize(Size const& size) override;
    Size getFixedSize() const override;
    void setMaxSize(Size const& size) override;
    Size const& getMaxSize() const override { return _maxSize; }
    void setMinSize(Size const& size) override;
    Size const& getMinSize() const override { return _minSize; }
    void setStartPoint(Point const& point) override;
    void setName(std::string const& name) override { _name = name; }
    std::string const& getName() const override { return _name; }
    void release() override;
    int getIndex() const override { return _index; }
    unsigned int getAllRectCount() const override;
    void setVertexAlpha(float alpha) override { _vertexAlpha = alpha; }
    float getVertexAlpha() const override { return _vertexAlpha; }
    void setVisible(bool visible) override { _visible = visible; }
    bool isVisible() const override { return _visible; }
    void setEnable(bool enable) override;
    bool isEnabled() const override { return _enabled; }
    void setAlignment(LayoutInfo const& alignment) override { _alignment = alignment; }
    Vector2 const& getViewSize() const override { return _viewSize; }
    void setBackgroundColor(image::Color const& color) override;
    virtual void setRoot(GuiComponentBase* root) { _root = root; }
    virtual GuiComponentBase* getRoot() const { return _root; }
    virtual void setIndex(int index) { _index = index; }
    // Adds one pack item per component of the subtree, children first.
    virtual void packBitmapResource(image::packer::IPackExecutor* executor);
    // Lays the subtree out and copies each visible image into its packed
    // rectangle; answers the index after the subtree's rectangles.
    virtual unsigned int drawBitmapResource(ImagePtr const& packedBitmap, std::vector<Rectangle> const& rects,
                                            unsigned int index);
    // Writes the quads of the visible subtree at the data's position and
    // takes a chunk per visible collisionable component.
    virtual void updateVertexData(int rootIndex, ByteArrayPtr const& vertexData, ChunkList const& chunks,
                                  unsigned int& chunkIndex, unsigned int& quadCount);
    // x, y, width, height read as left, top, right, bottom points.
    void setCollisionAreaPadding(Rectangle const& padding) override;
    void setFixedSize(float width, float height) override { _fixedSize = {width, height}; }
    bool isRoot() const override { return _parent == nullptr; }
    bool isLeaf() const override;
    std::string const& getId() const override { return _id; }
    void setPadding(Margin const& padding) override;
    void setResizeMode(bool resize) override { _resizeMode = resize; }

    void setDpScale(double scale);
    float getDpScale() const { return _dpScale; }
    Vector2 const& getMinPoint() const { return _minPoint; }
    Vector2 const& getMaxPoint() const { return _maxPoint; }
    LayoutInfo const& getAlignment() const { return _alignment; }
    void setAlignment(LayoutInfo::Vertical vertical, LayoutInfo::Horizontal horizontal) {
        _alignment = {vertical, horizontal};
    }
    void setParent(GuiComponentBase* parent) { _parent = parent; }
    GuiComponentBase* getParent() const { return _parent; }
    GuiBase* getOwner() const { return _owner; }
    // The first component of that id among the descendants, depth first in
    // grid order; the component itself is not compared.
    ComponentPtr findComponent(std::string const& id) const;
    // The direct children: a layout's grid in order, a bitmap's one child.
    std::vector<ComponentPtr> const& getChildren() const { return _children; }
    void expandMinMax(Vector2 const& a, Vector2 const& b);
    void setParameterValue(graphics::effect::EffectParameterType kind, Vector4f const& value) {
        _parameterValues[kind] = value;
    }
    Vector4f const& getParameterValue(graphics::effect::EffectParameterType kind) const;
    // Number of components in the subtree (this one included): the packed
    // rectangles it owns.
    unsigned int getComponentCount() const;
    Vector2 const& getSize() const { return _size; }
    Vector2 const& getFullSize() const { return _fullSize; }
    Vector2 const& getContentSize() const { return _contentSize; }
    unsigned int getRowCount() const { return _rows; }
    unsigned int getColumnCount() const { return _columns; }
    Rectangle const& getPackedRect() const { return _packedRect; }
    event::GuiApplicationEvent const& getEvent() const { return _event; }
    // Where this component's children are placed from, pixels; set while
    // its quads are written.
    Vector2 const& getChildrenStartPoint() const { return _childrenStartPoint; }
    physics::chunk::IChunk* getChunk() const { return _chunk; }
    // Makes a component that is no button answer a tap on its own pick box
    // with its event (type 0); it takes a pick box from the next vertex pass.
    void catchTaps();

    // "guiComponent:%d" from a process-wide counter starting at 0.
    static std::string GenerateAutoId();

protected:
    virtual void _initializeEvents();
    virtual void _doShow() = 0;
    virtual void _doHide() = 0;
    // Writes the component's own quads at the data's position.
    virtual void _doUpdatingVertex(ByteArrayPtr const& vertexData) = 0;
    virtual ImagePtr _getDisableImage() { return _image; }
    // The image packed and drawn for the component now: its own, or the
    // disable image while disabled. Packing and drawing read the same one so
    // that the rectangle always fits what is copied into it.
    virtual ImagePtr _getShownImage() { return _enabled ? _image : _getDisableImage(); }
    virtual void _calculateOrigin();
    virtual void _doUpdatingBitmap();

    void _calculateLayoutSize();
    void _updateLayout();
    void _expandChildrenSpace(Vector2 const& target);
    void _setChildrenStartPoint(Vector2 const& point) { _childrenStartPoint = point; }
    Vector2 const& _getChildrenStartPoint() const { return _childrenStartPoint; }
    // Uploads the image into the owner's texture at the packed rectangle.
    void _updateTexture(ImagePtr const& image);
    // The pick box: the drawn box widened by the collision padding.
    void _updateChunk(Vector2 const& min, Vector2 const& max);
    // Widens this chunk and every ancestor's by the bound.
    void _updateBbox(physics::chunk::IChunk const& source);
    // Makes this component the child's parent and gives the child this
    // component's root (this component when it has none); the child list
    // and the grid are the caller's.
    void _adoptChild(ComponentPtr const& child);
    // Where a quad of `size` points starts: the place the parent gave, or the
    // origin point moved back by the size in pixels.
    Vector2 _quadStart(Vector2 const& size) const;
    // After the component's quads from min to max: view size, pick box and
    // the root's extent.
    void _finishQuads(Vector2 const& min, Vector2 const& max);
    ComponentPtr const& _childAt(std::size_t cell) const;

    Vector2 _contentSize{0.0f, 0.0f};
    std::string _id;
    std::string _name;
    unsigned int _rectCount = 0;
    Vector2 _fullSize{0.0f, 0.0f};
    Vector2 _innerSize{0.0f, 0.0f};
    Vector2 _size{0.0f, 0.0f};
    Vector2 _viewSize{0.0f, 0.0f};
    Vector2 _originPoint{0.0f, 0.0f};
    Vector2 _startPoint{0.0f, 0.0f};
    Vector2 _childrenStartPoint{0.0f, 0.0f};
    Vector2 _position{0.0f, 0.0f};
    Vector2 _fixedSize{0.0f, 0.0f};
    Margin _padding = Margin::Zero();
    Vector2 _staticSize{0.0f, 0.0f};
    Vector2 _packedBitmapSize{0.0f, 0.0f};
    unsigned int _rows = 0;
    unsigned int _columns = 0;
    std::vector<Vector2> _rowSizes;
    std::vector<Vector2> _columnSizes;
    ImagePtr _image;
    Rectangle _packedRect = Rectangle::Zero();
    GuiComponentBase* _parent = nullptr;
    LayoutInfo _origin;
    LayoutInfo _alignment;
    std::vector<ComponentPtr> _children;
    int _index = 0;
    GuiBase* _owner;
    bool _bitmapDirty = true;
    bool _usingFixedSize = false;
    bool _collisionable = false;
    bool _enabled = true;
    bool _visible = true;
    bool _layoutExpanding = false;
    float _vertexAlpha = 1.0f;
    physics::chunk::IChunk* _chunk = nullptr;
    std::unique_ptr<PickTap> _tap;
    std::map<graphics::effect::EffectParameterType, Vector4f> _parameterValues;
    event::GuiApplicationEvent _event;
    Vector2 _minPoint{0.0f, 0.0f};
    Vector2 _maxPoint{0.0f, 0.0f};
    GuiComponentBase* _root = nullptr;
    bool _resizeMode = false;
    float _dpScale = 1.0f;
    Size _maxSize{99990u, 99990u};
    Size _minSize{1u, 1u};
    Vector2 _collisionPaddingLeftTop{20.0f, 20.0f};
    Vector2 _collisionPaddingRightBottom{20.0f, 20.0f};
};

// The base of the components that arrange children. Its own image is a
// 2 x 2 bitmap of its background colour that its quad stretches.
class GuiComponentLayoutBase : public GuiComponentBase {
public:
    GuiComponentLayoutBase(GuiBase* owner, std::string id);

    // Appends the child to the layout's grid. The alignments are accepted
    // for the builders' sake; a child is placed by its own alignment.
    virtual void addChild(ComponentPtr const& child, LayoutInfo::Vertical vertical,
                          LayoutInfo::Horizontal horizontal) = 0;
    // Drops every child; the grid becomes 0 x 0.
    virtual void removeChildren();

protected:
    void _doShow() override {}
    void _doHide() override {}
    // The background: one quad over the children area sampling the centre
    // of the background image, so it shows one colour at any size.
    void _drawBackground(ByteArrayPtr const& vertexData);
};

}  // namespace varmo::app::api::gui::component
