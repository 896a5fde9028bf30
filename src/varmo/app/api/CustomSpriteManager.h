#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/gui/IGui.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api {

// Re-dispatches a GUI click through the view's GUI event category (0), so
// it reaches the host like any other GUI click.
void DispatchGuiClick(IAppEngine* engine, view::IRenderView* view, base::event::Event const& event);

// Screen GUIs kept by name on a sprite layer of their own (z-order 500).
// Made by a view manager that wants them; no view has one by default.
class CustomSpriteManager : public ApiManagerBase<IApiManager> {
public:
    struct SpriteData {
        gui::IGui::ViewTransform viewTransform;
        std::int32_t zOrder = 0;
        gui::builder::GuiComponentDataPtr componentData;
    };
    struct SpriteInfo {
        std::string name;
        gui::IGui::ViewTransform viewTransform;
        std::int32_t zOrder = 0;
        gui::builder::GuiComponentDataPtr componentData;
        std::shared_ptr<gui::SpriteGuiBase> sprite;
        bool shown = false;
    };

    CustomSpriteManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<CustomSpriteManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Made and initialised hidden; a name already present keeps its sprite.
    void addSprite(std::string const& name, SpriteData const& data);
    void removeSprite(std::string const& name);
    // Unknown names are ignored.
    void show(std::string const& name);
    void hide(std::string const& name);

    std::shared_ptr<gui::SpriteGuiBase> getSprite(std::string const& name) const;
    std::shared_ptr<scene::layer::ILayer> const& getLayer() const { return _layer; }
    void onClick(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    // Hides every sprite; the shown flags stay for the next enable.
    void _doDisable() override;

private:
    std::shared_ptr<scene::layer::ILayer> _layer;
    std::map<std::string, SpriteInfo> _sprites;
    base::event::EventListenerPtr _clickDelegate;
};

// Information windows kept by name on a billboard layer of their own
// (z-order 400); shown windows follow the camera before every drawn frame.
class CustomInfoWindowManager : public ApiManagerBase<IApiManager> {
public:
    struct InfoWindowData {
        std::int32_t zOrder = 0;
        gui::builder::GuiComponentDataPtr bodyData;
        // May be null: an invisible one-pixel tail then.
        gui::builder::GuiComponentDataPtr tailData;
        math::algebra::Vector3T<double, double> position{0.0, 0.0, 0.0};
        math::algebra::Vector2T<float, float> bodyOffset{0.0f, 0.0f};
        math::algebra::Vector2T<float, float> positionOffset{0.0f, 0.0f};
        bool scaleWithDisplay = true;
    };
    struct InfoWindowInfo {
        std::string name;
        std::int32_t zOrder = 0;
        gui::builder::GuiComponentDataPtr bodyData;
        gui::builder::GuiComponentDataPtr tailData;
        std::shared_ptr<gui::BillboardSpriteGuiBase> window;
        bool shown = false;
    };

    CustomInfoWindowManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<CustomInfoWindowManager> Get(IAppEngine* engine, view::IRenderView* view);

    void addSprite(std::string const& name, InfoWindowData const& data);
    void removeSprite(std::string const& name);
    void show(std::string const& name);
    void hide(std::string const& name);
    void setPosition(std::string const& name, math::algebra::Vector3T<double, double> const& position);

    std::shared_ptr<gui::BillboardSpriteGuiBase> getWindow(std::string const& name) const;
    std::shared_ptr<scene::layer::ILayer> const& getLayer() const { return _layer; }
    void onClick(base::event::Event const& event);
    // Before every drawn frame while enabled.
    void onPreDraw(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<scene::layer::ILayer> _layer;
    std::map<std::string, InfoWindowInfo> _windows;
    base::event::EventListenerPtr _clickDelegate;
    base::event::EventListenerPtr _preDrawDelegate;
};

}  // namespace varmo::app::api
