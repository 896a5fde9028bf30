#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {

// A render view without a device, for tests of the scene, tiles, layers and
// importers. It owns a real scene manager and does the render view's number
// work (projection, lens rule on viewport changes, view parameters 4002 and
// 4004) through the real camera and terrain. View events 1 and 2 are the
// test's to dispatch; setViewport dispatches 6 when the rectangle changes.
class TestRenderView : public base::event::EventDispatcherBase<::varmo::view::IRenderView> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;
    using Vector4f = math::algebra::Vector4T<float, float>;

    // The scene manager is made and initialised at once, without a content
    // manager; the viewport starts as (0, 0, 1, 1).
    explicit TestRenderView(std::string name = "test");
    ~TestRenderView() override;
    TestRenderView(TestRenderView const&) = delete;
    TestRenderView& operator=(TestRenderView const&) = delete;

    Vector3 project(Vector3 const& position) const override;
    Vector2 project2d(Vector3 const& position) const override;
    void unproject(Ray* ray, Vector2 const& point) const override;
    Vector3 getViewCenterPosition() const override;
    Vector3 getViewPosition(Vector2 const& point) const override;
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const override;
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return _sceneManager; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        return getShapeCollector(name);
    }
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        return ::varmo::scene::cameraLensOf(_sceneManager.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        return _geometryManager;
    }
    std::shared_ptr<scene::label::ILabelManager> getLabelManager() const override;
    ::varmo::graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return _device; }
    // Kept for whoever asks (the tile readers look up their passes in it);
    // the test view draws nothing itself.
    std::shared_ptr<::varmo::graphics::effect::IEffectTechnique> getEffectTechnique() const override {
        return _technique;
    }
    void setEffectTechnique(
        std::shared_ptr<::varmo::graphics::effect::IEffectTechnique> const& technique) override {
        _technique = technique;
    }
    std::uint32_t getTickMilliseconds() const override { return _tickMilliseconds; }
    void needDrawingAtNextFrame() override;
    std::string const& getName() const override { return _name; }
    ::varmo::graphics::view::IViewport const& getViewport() const override { return _viewport; }
    ::varmo::graphics::view::IViewport const& getVirtualViewport() const override { return _virtualViewport; }
    double getDistancePerPixel() const override;
    Vector3 const& getReferenceCenter() const override { return _referenceCenter; }
    Matrix4 const& getReferenceViewMatrix() const override { return _referenceViewMatrix; }
    // 4004 follows the camera height through the terrain's tile system at
    // every call; the other kinds are the stored values (4002 starts as
    // (1, 1, 1, 1)). Throws std::out_of_range for a kind never set.
    Vector4f const& getEffectParameter(::varmo::graphics::view::ViewEffectParameterType kind) const override;

    // An unchanged rectangle does nothing. Otherwise: the field of view goes
    // on the longer side with aspect shorter / longer, the camera updates its
    // transform, the tile system recomputes its per-level heights, the virtual
    // viewport follows and event 6 carries the tile level at the camera
    // height from before the change.
    void setViewport(Rectangle const& rectangle) override;
    void setTickMilliseconds(std::uint32_t milliseconds) override { _tickMilliseconds = milliseconds; }
    bool getNeedDrawingAtNextFrame() const override { return _needDrawing; }
    int getNeedDrawingCount() const { return _needDrawingCount; }
    void clearNeedDrawing() { _needDrawing = false; }
    void setEffectParameter(::varmo::graphics::view::ViewEffectParameterType kind,
                            Vector4f const& value) override;
    // Multiplies the pick rectangle (the device's display scale).
    void setDisplayScale(float scale) { _displayScale = scale; }
    float getDisplayScale() const { return _displayScale; }
    // A new value raises event 8 (visibility changed); the same value raises
    // nothing.
    void setVisible(bool visible) override;
    bool getVisible() const override { return _visible; }
    void setGraphicsDevice(::varmo::graphics::device::IGraphicsDevice* device) { _device = device; }
    void setGeometryManager(std::shared_ptr<geometry::IGeometryManager> const& manager) override {
        _geometryManager = manager;
    }
    // What a drawn frame does before its labels and passes: the table is
    // emptied and refilled by the scene manager; the camera gives the
    // reference matrix and centre.
    void extractScene();
    scene::traverser::ShapeCollectorTable const& getShapeCollectorTable() const override { return _collectors; }
    void setDefaultShapeCollector(std::shared_ptr<scene::traverser::IShapeCollector> const& collector) {
        _defaultCollector = collector;
    }

private:
    std::string _name;
    std::shared_ptr<scene::ISceneManager> _sceneManager;
    std::shared_ptr<geometry::IGeometryManager> _geometryManager;
    ::varmo::graphics::device::IGraphicsDevice* _device = nullptr;
    std::shared_ptr<::varmo::graphics::effect::IEffectTechnique> _technique;
    std::shared_ptr<scene::traverser::IShapeCollector> _defaultCollector;
    scene::traverser::ShapeCollectorTable _collectors;
    ::varmo::graphics::view::Viewport _viewport;
    ::varmo::graphics::view::Viewport _virtualViewport;
    mutable std::unordered_map<std::int32_t, Vector4f> _effectParameters;
    Vector3 _referenceCenter = Vector3::Zero();
    Matrix4 _referenceViewMatrix = Matrix4::Identity();
    base::event::Event _viewportChangedEvent;
    std::uint32_t _tickMilliseconds = 0;
    float _displayScale = 1.0f;
    int _needDrawingCount = 0;
    bool _needDrawing = false;
    bool _visible = true;
};

}  // namespace varmo::test
