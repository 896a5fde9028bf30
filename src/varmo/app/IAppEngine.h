#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/AppInfo.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/view/IRenderView.h"

namespace varmo::content::asset {
class AssetManager;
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
    // The view of that name among the render views; an empty pointer when
    // there is none.
    virtual std::shared_ptr<view::IRenderView> getRenderView(std::string const& name) const {
        for (auto const& view : getRenderViews()) {
            if (view && view->getName() == name) {
                return view;
            }
        }
        return nullptr;
    }
    // The engine-wide font manager; empty while the engine has none.
    virtual std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const {
        static std::shared_ptr<geometry::font::IFontManager> const none;
        return none;
    }
    // Asks for a draw in the next frame.
    virtual void needDrawing() {}
    // The engine-wide receiver of raw touches; may be null.
    virtual input::touch::ITouchEventReceiver* getTouchEventReceiver() const { return nullptr; }
};

}  // namespace varmo::app
