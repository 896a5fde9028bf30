#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/IGui.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/image/packer/PackExecutor.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::base::container {
class ByteArray;
}
namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::physics::bvh {
class IBoundingVolumeHierachy;
}
namespace varmo::scene::mesh {
class IMesh;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::api::gui {

namespace component {
class GuiComponentBase;
}

// Everything of a GUI but the kind of panel (screen sprite or billboard) and
// the widget's own content: the component roots, the packed texture, one
// mesh with one renderable (draw range) per root, one collision chunk per
// collisionable component and the view transform. Renderables, chunks and
// GPU buffers only grow; a change that keeps the packed size and the quad
// count re-uses them and only redraws and re-uploads.
class GuiBase : public base::event::EventDispatcherBase<IGui> {
public:
    using Size = base::toolkit::SizeT<unsigned int>;
    using ComponentPtr = std::shared_ptr<component::GuiComponentBase>;
    using ShapePtr = std::shared_ptr<scene::node::shape::IShape>;
    using PackExecutor = image::packer::OrderedPackExecutor<image::packer::FlexiblePacker>;

    GuiBase(IAppEngine* engine, view::IRenderView* view, std::string name);
    ~GuiBase() override;
    GuiBase(GuiBase const&) = delete;
    GuiBase& operator=(GuiBase const&) = delete;

    void initialize() override;
    // Hides, drops the components, the panel shape and the layer; the packed
    // bitmap, texture and vertex data stay until destruction.
    void release() override;
    void show() override;
    void hide() override;
    bool isShow() const override { return _shown; }
    void setViewPositionOrigin(LayoutInfo const& origin) override { _viewTransform.origin = origin; }
    void setViewPosition(Vector2 const& position) override { _viewTransform.position = position; }
    Vector2 const& getViewPosition() const override { return _viewTransform.position; }
    void setViewAnchor(Vector2 const& anchor) override { _viewTransform.anchor = anchor; }
    Vector2 const& getViewAnchor() const override { return _viewTransform.anchor; }
    void setViewScale(Vector2 const& scale) override { _viewTransform.scale = scale; }
    Vector2 const& getViewScale() const override { return _viewTransform.scale; }
    void setViewOrientation(Quaternion const& orientation) override { _viewTransform.orientation = orientation; }
    Quaternion const& getViewOrientation() const override { return _viewTransform.orientation; }
    void setViewPositionRotation(Quaternion const& rotation) override {
        _viewTransform.positionRotation = rotation;
    }
    Quaternion const& getViewPositionRotation() const override { return _viewTransform.positionRotation; }
    void setViewTransform(ViewTransform const& transform) override { _viewTransform = transform; }
    ViewTransform const& getViewTransform() const override { return _viewTransform; }
    void updateViewTransform() override;
    void setZOrder(int zOrder) override;
    int getZOrder() const override { return _zOrder; }
    void setAlpha(float alpha) override;
    std::string const& getName() const override { return _name; }
    ShapePtr const& getPanelShape() const override { return _panelShape; }
    scene::layer::ILayer* getLayer() const override { return _layer; }
    void setLayer(scene::layer::ILayer* layer) override { _layer = layer; }
    void setClickable(bool clickable) override;
    Size const& getViewSize() const override { return _screenSize; }
    void invalidate() override;

    // The component takes the next index (its renderable's) and is appended.
    void addRootComponent(ComponentPtr const& component);
    // Releases and drops it; later roots keep their indices.
    void removeRootComponent(ComponentPtr const& component);
    ComponentPtr getRootComponent(std::string const& id) const;
    std::vector<ComponentPtr> const& getRootComponents() const { return _rootComponents; }
    // Searches the descendants of each root in order; roots themselves are
    // found with getRootComponent.
    ComponentPtr findComponent(std::string const& id) const;
    // The diffuse texture of renderable 0 of mesh 0; empty before the first
    // update.
    std::shared_ptr<graphics::texture::ITexture> getTexture() const;
    // Renderable `index` of mesh 0, or null.
    graphics::renderable::IRenderable* getRenderable(int index) const;
    void onResize(base::event::Event const& event);

    view::IRenderView* getRenderView() const { return _renderView; }
    IAppEngine* getEngine() const { return _engine; }
    scene::terrain::TileKey const& getLayerKey() const { return _layerKey; }
    std::shared_ptr<image::ImageData> const& getPackedBitmap() const { return _packedBitmap; }
    std::shared_ptr<base::container::ByteArray> const& getVertexData() const { return _vertexData; }
    PackExecutor const& getPackExecutor() const { return _packExecutor; }
    unsigned int getAllocatedQuadCount() const { return _allocatedQuadCount; }
    bool isInitialized() const { return _initialized; }
    bool isClickable() const { return _clickable; }
    // Animated bitmaps upload their frames straight into the texture while
    // this holds (always).
    bool isDirectTextureUpload() const { return _directTextureUpload; }
    // The view's display scale: points to pixels.
    float getDisplayScale() const;
    // Asks the engine for a frame.
    void needDrawing() const;

    // "gui:%d" from a process-wide counter starting at 0.
    static std::string GenerateAutoId();

protected:
    virtual void _doInitialize() = 0;
    virtual void _doRelease() = 0;
    virtual void _doShow() = 0;
    virtual void _doHide() = 0;
    // The pixel point where the root's origin point lands so that the root's
    // edge or centre named by the GUI's origin is `position` points away
    // from the same edge or centre of the virtual viewport.
    virtual Vector2 _getViewPositionFromOrigin(Vector2 const& position, LayoutInfo componentOrigin,
                                               Vector2 const& componentSize) const;
    virtual std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> _createBVH() = 0;
    virtual ShapePtr _createShape() = 0;
    // Rebuilds the picking hierarchy from mesh 0's chunks.
    virtual void _updateBVH(std::vector<int> const& rootStartChunks) = 0;
    virtual void _updateAnchor(Vector2 const& screenMin) = 0;
    virtual void _doClickable() {}
    virtual void _doUnclickable() {}
    // The extent the sprite shader draws the roots' boxes with.
    virtual void _updateScreenSize();
    virtual void _doOnResize() {}

    // Rebuilds texture, quads and chunks from the component tree.
    void _updateComponent();
    scene::mesh::IMesh* _mesh() const;
    // Sets the panel's renderables by the view transform: the first at
    // `start` pixels, each next one `step` points (times the display scale)
    // further on.
    void _placeRenderables(Vector2 const& start, Vector2 const& step);

private:
    void _makePanel();
    void _setPanelShape(ShapePtr const& shape);
    std::shared_ptr<graphics::renderable::IRenderable> _createRenderable() const;
    void _makeGraphicsBuffer(unsigned int quadCount);
    void _removeFromLayer();
    void _addToLayer();

    unsigned int _allocatedQuadCount = 0;
    Size _screenSize{0u, 0u};
    PackExecutor _packExecutor{64, 64, 100};
    std::shared_ptr<image::ImageData> _packedBitmap;
    std::shared_ptr<graphics::texture::ITexture> _texture;
    std::vector<ComponentPtr> _rootComponents;
    view::IRenderView* _renderView;
    IAppEngine* _engine;
    scene::terrain::TileKey _layerKey;
    ShapePtr _panelShape;
    scene::layer::ILayer* _layer = nullptr;
    std::string _name;
    base::event::EventListenerPtr _viewportListener;
    base::event::EventListenerPtr _virtualViewportListener;
    int _zOrder = 0;
    ViewTransform _viewTransform;
    std::shared_ptr<base::container::ByteArray> _vertexData;
    // The alpha of setAlpha, given to renderables made later too.
    float _alpha = 1.0f;
    bool _shown = false;
    bool _initialized = false;
    bool _clickable = false;
    bool _directTextureUpload = true;
};

}  // namespace varmo::app::api::gui
