/*
 * Ties one scene to a device, a content manager and an effect technique, and turns their state
 * into frames and events. In a frame, updateScene refreshes the pixel scale and effect parameters,
 * updates the scene and delivers content; draw then refills the collectors from the scene before
 * the technique renders. The technique and the redraw listener are both handed this view, and
 * release undoes those ties.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/IRenderViewScene.h"

namespace varmo::view {

class RenderViewTouchManager;

// The render view of a map or panorama area. The engine makes it with
// factory::CreateRenderView, handing it the scene it is to build and drive,
// then calls initialize and setViewport, and drives it once per frame with
// setTickMilliseconds, updateScene and, when it draws, draw or clearArea.
// Render thread only.
class RenderView : public base::event::EventDispatcherBase<IRenderView> {
public:
    // The device is the engine's and must outlive the view.
    RenderView(std::string name, graphics::device::IGraphicsDevice* device, content::ContentManagerOption const& option,
               std::shared_ptr<geometry::font::IFontManager> fontManager,
               std::shared_ptr<content::asset::AssetManager> assetManager,
               std::unique_ptr<IRenderViewScene> scene);
    ~RenderView() override;
    // The events, the touch manager and the redraw listener hold this object's address, so a copy
    // would share parts that point at the original.
    RenderView(RenderView const&) = delete;
    RenderView& operator=(RenderView const&) = delete;

    // The touch manager, default collector and first technique are made before the scene is built,
    // and the content manager after it. Until this has run, their getters return empty pointers.
    void initialize() override;
    // Maps the scene's normalized -1 to 1 coordinates to pixels and flips y, since pixel rows
    // count downwards. In an 800 by 600 view, normalized (0.5, 0.5) becomes (600, 150); z stays
    // normalized.
    Vector3 project(Vector3 const& position) const override;
    Vector2 project2d(Vector3 const& position) const override;
    // Clears the redraw flag first, so a request made while the frame is being drawn survives for
    // the next one.
    void draw(bool first) override;
    // Leaves the collector table empty, so getShapeCollector answers with the default collector
    // until the next draw.
    void clearArea(bool first) override;
    // A hidden or zero-sized view skips the scene update but still receives content. The delivery
    // budget is the largest of three values: after 4 ms of updating and a 130 ms frame period,
    // max(3, 16 - 4, 130 / 5) gives 26 ms.
    void updateScene() override;
    // Inverse of the pixel mapping in project: (600, 150) in an 800 by 600 view becomes (0.5,
    // 0.5). It divides by width and height, so neither may be zero. At display scale 1 the pick
    // rectangle there runs from (597, 139.2) to (603, 151.2), mostly above the point.
    void unproject(Ray* ray, Vector2 const& point) const override;
    // Sets the releasing flag before anything else and never resets it, which keeps the destructor
    // from tearing down twice.
    void release() override;
    bool isValid() const override;
    Vector3 getViewCenterPosition() const override;
    Vector3 getViewPosition(Vector2 const& point) const override;
    // An unknown name yields the default collector. The pointer is not owned by the caller, and
    // the table's collectors are dropped at the next draw or clearArea.
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const override;
    graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override;
    ShapeCollectorTable const& getShapeCollectorTable() const override { return _collectors; }
    std::shared_ptr<graphics::effect::IEffectTechnique> getEffectTechnique() const override { return _technique; }
    // An empty technique is accepted: draw then skips the passes but still sends its events.
    void setEffectTechnique(std::shared_ptr<graphics::effect::IEffectTechnique> const& technique) override;
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override {
        return _scene->getSceneManager();
    }
    std::optional<graphics::effect::CameraLens> getCameraLens() const override;
    void setSceneManager(std::shared_ptr<scene::ISceneManager> const& manager) override;
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        return _scene->getGeometryManager();
    }
    std::shared_ptr<content::IContentManager> const& getContentManager() const override { return _contentManager; }
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return _assetManager; }
    void setGeometryManager(std::shared_ptr<geometry::IGeometryManager> const& manager) override {
        _scene->setGeometryManager(manager);
    }
    std::shared_ptr<scene::label::ILabelManager> getLabelManager() const override {
        return _scene->getLabelManager();
    }
    graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return _device; }
    std::shared_ptr<IRenderViewTouchManager> getRenderViewTouchManager() const override;
    std::uint32_t getTickMilliseconds() const override { return _tickMilliseconds; }
    void setTickMilliseconds(std::uint32_t milliseconds) override { _tickMilliseconds = milliseconds; }
    bool getNeedDrawingAtNextFrame() const override { return _needDrawing; }
    void needDrawingAtNextFrame() override { _needDrawing = true; }
    void setVisible(bool visible) override;
    bool getVisible() const override { return _visible; }
    std::string const& getName() const override { return _name; }
    // An unchanged rectangle does nothing. A new one also overwrites the virtual viewport, so a
    // differing virtual rectangle must be set afterwards. The event carries the camera level read
    // before the scene is fitted to the new size.
    void setViewport(Rectangle const& rectangle) override;
    graphics::view::IViewport const& getViewport() const override { return _viewport; }
    void setVirtualViewport(Rectangle const& rectangle) override;
    graphics::view::IViewport const& getVirtualViewport() const override { return _virtualViewport; }
    double getDistancePerPixel() const override { return _distancePerPixel; }
    Vector3 const& getReferenceCenter() const override { return _referenceCenter; }
    Matrix4 const& getReferenceViewMatrix() const override { return _referenceViewMatrix; }
    graphics::view::ClearBufferElements const& getClearBufferElements() const override {
        return _clearBufferElements;
    }
    void setClearBufferElements(graphics::view::ClearBufferElements const& elements) override {
        _clearBufferElements = elements;
    }
    void setEffectParameter(graphics::view::ViewEffectParameterType kind, Vector4f const& value) override;
    // Throws std::out_of_range for a kind never set.
    Vector4f const& getEffectParameter(graphics::view::ViewEffectParameterType kind) const override;
    // Empty before initialize, and afterwards too unless the device is the OpenGL ES one.
    std::shared_ptr<graphics::view::RenderTargetManager> getRenderTargetManager() const override {
        return _renderTargetManager;
    }
    bool isReleasing() const override { return _releasing; }
    std::shared_ptr<geometry::font::IFontManager> getFontManager() const override { return _fontManager; }

    // The device's display scale (its density ratio), 1 without a device.
    float getDisplayScale() const;

private:
    // Distance per pixel and parameters 4003 and 4004 for the camera height.
    void refreshViewInformation();
    void emptyCollectors();

    std::string _name;
    graphics::device::IGraphicsDevice* _device;
    content::ContentManagerOption _option;
    std::shared_ptr<geometry::font::IFontManager> _fontManager;
    std::shared_ptr<content::asset::AssetManager> _assetManager;

    // Never null once constructed, as the constructor throws without a scene; the methods
    // therefore use it unchecked.
    std::unique_ptr<IRenderViewScene> _scene;
    std::shared_ptr<content::IContentManager> _contentManager;
    std::shared_ptr<graphics::effect::IEffectTechnique> _technique;
    std::shared_ptr<scene::traverser::IShapeCollector> _defaultCollector;
    ShapeCollectorTable _collectors;
    // Kept so that release can remove the very listener that initialize registered.
    base::event::EventListenerPtr _redrawListener;

    // Camera position and translation-free view matrix as of the last draw; clearArea leaves both
    // unchanged.
    Vector3 _referenceCenter = Vector3::Zero();
    Matrix4 _referenceViewMatrix = Matrix4::Identity();
    graphics::view::Viewport _viewport;
    graphics::view::Viewport _virtualViewport;
    std::uint32_t _tickMilliseconds = 0;
    std::unordered_map<std::int32_t, Vector4f> _effectParameters;
    std::shared_ptr<RenderViewTouchManager> _touchManager;
    std::shared_ptr<graphics::view::RenderTargetManager> _renderTargetManager;
    // tanWeight * height / half the longer side, times (1 + 1.5 * tiltWeight). With 0.5, 1000 and
    // a 1000 pixel side that is 1, or 2.5 at tiltWeight 1.
    float _distancePerPixel = 0.0f;
    graphics::view::ClearBufferElements _clearBufferElements;
    bool _needDrawing = false;
    // When the last frame's scene update began: a slow frame earns its
    // deliveries a share of its length.
    std::optional<base::time::TimePoint> _lastUpdate;
    bool _visible = true;
    bool _releasing = false;

    // Each event is built once with this view as sender and dispatched again on every occasion.
    base::event::Event _preDrawEvent;
    base::event::Event _postDrawEvent;
    base::event::Event _sceneUpdatedEvent;
    base::event::Event _viewportChangedEvent;
    base::event::Event _virtualViewportChangedEvent;
    base::event::Event _visibilityChangedEvent;
};

}  // namespace varmo::view
