#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"

namespace varmo::app::config {
class IMapLabelTables;
}
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api {

// The host's choices for the map's own labels (those of its tiles and style
// documents): size class, highest level, language, visibility and
// clickability. The map configuration calls updateSystemLabelLayerStates
// after every label style load, so the choices outlive a reload. Setters run
// on the render thread; the host reads the getters without a lock.
class MapSystemLabelManager : public ApiManagerBase<IApiManager> {
public:
    enum LabelScale : std::int32_t { Scale1_5x = 0, Scale2x = 1, Scale2_5x = 2, Scale3x = 3 };

    // The scene layer of the map's labels.
    static constexpr char const* System_Label_Layer = "landcover_label";
    // The language label tile addresses start with before the view's
    // document or the host has named one.
    static constexpr char const* kDefaultLanguage = "ko";

    MapSystemLabelManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    // Null for a view without the manager.
    static std::shared_ptr<MapSystemLabelManager> Get(IAppEngine* engine, view::IRenderView* view);

    void setLabelScale(LabelScale scale);
    LabelScale getLabelScale() const { return _labelScale; }
    // 0 without the system label layer.
    int getLabelMaxLevel() const;
    void setLabelMaxLevel(int level);
    // The host's choice, kept over every later document of the view.
    void setLabelLanguage(std::string const& language);
    // The host's choice, or else the language of the view's document.
    std::string const& getLabelLanguage() const { return _language; }
    bool hasChosenLanguage() const { return _languageChosen; }
    void setVisibleLabelLayers(bool visible);
    bool getVisibleLabelLayers() const { return _visible; }
    void setClickableLabelLayers(bool clickable);
    bool getClickableLabelLayers() const { return _clickable; }
    void updateSystemLabelLayerStates();
    // The count is not used: the layer is reloaded.
    void setPlaceLabelMaxCount(unsigned int count);

    std::vector<std::string> const& getUnclickablePolicies() const { return _unclickablePolicies; }

    // The label-style suffix of a scale; "" outside the table.
    static std::string _GetScale(LabelScale scale);

protected:
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doEnable() override {}
    void _doDisable() override {}

private:
    std::shared_ptr<scene::layer::ILayer> _systemLabelLayer() const;
    // The label tables of the view's map configuration; null without one.
    std::shared_ptr<config::IMapLabelTables> _labelTables() const;
    void _needDrawing() const;
    void _clearContentMemoryCache() const;
    void _applyVisibility();
    void _disableClickableLabels();
    void _enableClickableLabels();
    void _updateClickableLabelLayersStates();

    std::vector<std::string> _unclickablePolicies;
    std::string _language = kDefaultLanguage;
    bool _languageChosen = false;
    LabelScale _labelScale = Scale2x;
    bool _visible = true;
    bool _clickable = true;
};

}  // namespace varmo::app::api
