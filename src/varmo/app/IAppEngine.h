#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/AppInfo.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::content::asset {
class AssetManager;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::app::config {
class IViewManager;
}
namespace varmo::geometry::font {
class IFontManager;
}
namespace varmo::app::input::touch {
class ITouchEventReceiver;
}

namespace varmo::app {

// The engine facade. Its event 0 (update) fires once per frame on the render
// thread; listeners added or removed during the dispatch take effect after it.
class IAppEngine : public base::event::IEventDispatcher {
public:
    static constexpr unsigned int kEventUpdate = 0;

    virtual AppInfo const& getAppInfo() const = 0;
    virtual std::shared_ptr<content::asset::AssetManager> const& getAssetManager() const = 0;
    // The view's manager; an empty pointer for a view without one.
    virtual std::shared_ptr<config::IViewManager> const& getViewManager(view::IRenderView* view) = 0;
    // In creation order, which is the drawing order.
    virtual std::vector<std::shared_ptr<view::IRenderView>> const& getRenderViews() const = 0;
    // The render view of that name or an empty pointer.
    virtual std::shared_ptr<view::IRenderView> getRenderView(std::string const& name) const = 0;
    virtual std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const = 0;
    // Asks for a draw in the next frame.
    virtual void needDrawing() = 0;
    // The engine-wide receiver of raw touches; may be null.
    virtual input::touch::ITouchEventReceiver* getTouchEventReceiver() const = 0;
};

}  // namespace varmo::app
