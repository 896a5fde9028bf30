#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::app {

class IAppEngine;

// A per-view copy of the camera that the host's camera queries read on their
// own thread without waiting for a frame. The render thread refreshes it
// every time the camera rebuilds its transform and whenever the viewport
// changes; readers copy it under a spin lock, so each read sees one
// consistent state. The board holds its view and engine weakly.
class AppShareBoard {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;
    using Matrix4 = math::algebra::Matrix4T<double, double>;
    using Ray = math::intersection::RayT<double, double>;
    using Rectangle = base::toolkit::RectangleT<int>;

    // The pick area of every ray: width and height, from the display scale
    // of the first view unprojected in the process.
    struct PickArea {
        double width = 0.0;
        double height = 0.0;
    };

    // Render thread: reads the camera and viewport and starts listening to
    // them. A view or engine already gone gets no listener.
    AppShareBoard(std::shared_ptr<IAppEngine> const& engine, std::shared_ptr<view::IRenderView> const& view);
    // Stops listening, on what is still alive.
    ~AppShareBoard();

    AppShareBoard(AppShareBoard const&) = delete;
    AppShareBoard& operator=(AppShareBoard const&) = delete;

    // Any thread.
    Vector3 getCameraPosition() const;
    Quaternion getCameraOrientation() const;
    // The tile level at the camera's height; 0 without a view, a terrain or
    // its tile system.
    std::int32_t getLevel() const;
    // The pick ray under a screen point (pixels from the viewport's top-left
    // corner, y down). Left unchanged with the view gone or a viewport
    // without area.
    void unproject(Ray* ray, Vector2 const& point) const;

    // Render thread: view event 6 and the scene camera's event 0.
    void onRenderViewResized(base::event::Event const& event);
    void onCameraTransformChanged(base::event::Event const& event);

private:
    // What the handlers write and the readers copy. Shared with the
    // listeners, so a listener left on a dispatcher the board could no longer
    // reach (its engine gone first) writes into this state, never into a
    // destroyed board.
    struct Snapshot {
        mutable base::concurrency::Spinlock lock{200};
        Vector3 position;
        Quaternion orientation;
        Matrix4 unprojection = Matrix4::Identity();
        Rectangle viewport;
        // The lens's type as of the same rebuild as the transform: 1 is
        // orthogonal.
        int lenseType = 0;
        std::weak_ptr<view::IRenderView> view;

        void saveCamera();
        void saveViewport();
    };

    std::shared_ptr<Snapshot> _snapshot;
    base::event::EventListenerPtr _resizeListener;
    base::event::EventListenerPtr _cameraListener;
    std::weak_ptr<view::IRenderView> _view;
    std::weak_ptr<IAppEngine> _engine;
};

}  // namespace varmo::app
