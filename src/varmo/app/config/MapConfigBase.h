#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "varmo/app/config/ConfigBase.h"
#include "varmo/app/config/IMapLabelTables.h"
#include "varmo/app/config/ViewControlData.h"
#include "varmo/app/config/ZoneGroup.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/RetryBackOff.h"

namespace varmo::geometry::style {
class ILabelStylesSet;
class IStylesSet;
}  // namespace varmo::geometry::style
namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::base::command {
class ICommand;
}
namespace varmo::base::object {
class IObject;
}
namespace varmo::content {
class IContentManager;
}
namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::app::config::uri {
class TileUri;
class LabelTileUri;
}  // namespace varmo::app::config::uri
namespace varmo::app::config::builder {
class StyleResult;
struct CategroryData;
}  // namespace varmo::app::config::builder

namespace varmo::app::config {

// A map (base map or overlay) of a view: makes its layers from the layer
// entries and their description files, requests each layer's style document
// and fonts when enabled, and shows a layer with its sub-layers, pass entries
// and label policies once its style has arrived. Render thread only.
class MapConfigBase : public ConfigBase, public IMapLabelTables {
public:
    // One layer whose shape style has been applied: what the style added, so
    // that disabling takes exactly that down again.
    struct CategoryInfo {
        // The layer id; also the name of its style set and label style set.
        std::string name;
        // For every pass entry added, the name of the passes it went into;
        // parallel to subLayerIds.
        std::vector<std::string> passNames;
        // The sub-layer id, which is also the pass entry's name.
        std::vector<std::string> subLayerIds;
        std::vector<std::string> labelLayerIds;
    };

    // Style id to style-document URL.
    using StyleUrlTable = std::map<std::string, std::string>;
    // The font manager's callback type: run once when a font has loaded.
    using FontCallback = std::shared_ptr<std::function<void()>>;
    using FontCallbackSet = std::unordered_set<FontCallback>;
    using LayerTable = std::map<std::string, std::shared_ptr<scene::layer::ILayer>>;

    MapConfigBase(IAppEngine* engine, view::IRenderView* view, ViewControlData const& viewControlData,
                  std::string const& styleId);
    // Cancels the pending style requests; completions and font callbacks
    // that still run afterwards find the configuration gone and do nothing.
    ~MapConfigBase() override;

    // Accepted only for a style id some shape layer offers; while enabled it
    // runs a full disable and enable, requesting every style again.
    void changeStyle(std::string const& styleId) override;
    // Stored without a check; while enabled, a full disable and enable.
    void changeLabelScale(std::string const& scale) override;

    // Set by the view manager between construction and initialize.
    void setLabelScale(std::string const& scale) { _labelScale = scale; }
    std::string const& getLabelScale() const { return _labelScale; }
    void setPassNameSuffix(std::string const& suffix) { _passNameSuffix = suffix; }
    std::string const& getPassNameSuffix() const { return _passNameSuffix; }
    std::string const& getStyleId() const { return _styleId; }
    ViewControlData const& getViewControlData() const { return _viewControlData; }

    // Layer-data id to the style URLs its shape layer offers.
    std::map<std::string, StyleUrlTable> const& getShapeStyleUrlTable() const { return _shapeStyleUrlTable; }
    std::map<std::string, StyleUrlTable> const& getLabelStyleUrlTable() const { return _labelStyleUrlTable; }
    // Zone layer-data id to its zone group.
    std::map<std::string, ZoneGroup> const& getZoneGroupTable() const { return _zoneGroupTable; }

    std::map<std::string, std::shared_ptr<uri::TileUri>> const& getTileUriTable() const { return _tileUriTable; }
    LabelTileUriTable const& getLabelTileUriTable() const override { return _labelTileUriTable; }
    std::map<std::string, CategoryInfo> const& getCategoryInfoTable() const { return _categoryInfoTable; }
    LabelPolicyTable const& getLabelPolicyTable() const override { return _labelPolicyTable; }
    bool awaitsStyle(std::string const& layerId) const override;
    bool owesRetry() const override { return !_styleRetries.empty(); }
    LayerTable const& getShapeLayerTable() const { return _shapeLayerTable; }
    LayerTable const& getLabelLayerTable() const { return _labelLayerTable; }
    std::shared_ptr<content::reader::ITypeReader> const& getStyleReader() const { return _styleReader; }
    std::map<std::string, std::shared_ptr<base::command::ICommand>> const& getStyleCommandTable() const {
        return _styleCommandTable;
    }
    // Layer id to style key, the stem of the names of its passes.
    std::map<std::string, std::string> const& getStyleKeyTable() const { return _styleKeyTable; }
    std::map<std::string, FontCallbackSet> const& getFontCallbackTable() const { return _fontCallbackTable; }

    // Completions of the style requests.
    void onLoadingCompleteShapeStyle(std::string const& layerId, std::shared_ptr<base::object::IObject> const& result);
    void onLoadingCompleteLabelStyle(std::string const& layerId, std::shared_ptr<base::object::IObject> const& result);
    // The callback to run once the font has loaded: the first one of a font
    // clears the memory cache and reloads its layer.
    FontCallback onLoadingCompleteFont(std::string const& fontName, std::shared_ptr<scene::layer::ILayer> const& layer);

protected:
    void _doEnable() override;
    void _doDisable() override;
    void _doRelease() override;
    void _doInitialize(ConfigData const& data) override;
    // Runs once after each shape style has been applied.
    virtual void _doUpdateAfterLoadingStyleFile() = 0;

    void _makeShapeInfo(LayerData const& data);
    void _makeLabelInfo(LayerData const& data);
    void _makeShapeLayerInfo(LayerData const& data);
    void _makeLabelLayerInfo(LayerData const& data);
    std::shared_ptr<scene::layer::ILayer> _makeLayerInfo(LayerData const& data, Json::Value const& entry);

    // The URL of the current style id, else of "default", else "nullAddress".
    std::string _getUri(StyleUrlTable const& urls) const;
    void _makeOnOffInfoAtTilting(builder::StyleResult const& result, std::string const& layerId);

    std::map<std::string, std::shared_ptr<uri::TileUri>> _tileUriTable;
    LabelTileUriTable _labelTileUriTable;
    std::map<std::string, CategoryInfo> _categoryInfoTable;
    LabelPolicyTable _labelPolicyTable;
    LayerTable _shapeLayerTable;
    LayerTable _labelLayerTable;
    std::shared_ptr<content::reader::ITypeReader> _styleReader;
    std::map<std::string, StyleUrlTable> _shapeStyleUrlTable;
    std::map<std::string, StyleUrlTable> _labelStyleUrlTable;
    std::map<std::string, std::shared_ptr<base::command::ICommand>> _styleCommandTable;
    std::map<std::string, std::string> _styleKeyTable;
    std::map<std::string, FontCallbackSet> _fontCallbackTable;
    std::map<std::string, ZoneGroup> _zoneGroupTable;

    std::string _styleId = "default";
    std::string _labelScale = "-2x";
    std::string _scaleSuffix = "@2x";
    std::string _passNameSuffix;
    ViewControlData _viewControlData;

private:
    // Tells the view's listeners, once per address, that content the
    // document names could not be loaded; the view stays built.
    void _reportContentFailure(std::string const& address, std::string const& reason);
    // A layer its description does not make (missing, unreadable, an entry
    // the engine cannot use): reported as the description document's
    // failure.
    void _reportLayerFailure(LayerData const& data, std::string const& reason);

    // Layer id to the address of its pending style request.
    std::map<std::string, std::string> _styleAddressTable;
    // The addresses reported already.
    std::set<std::string> _reportedFailures;
    // Hears the content manager tell of a layer whose tiles fail.
    base::event::EventListenerPtr _layerFailureListener;
    // The layers whose style has landed; one whose latest style request
    // failed is not among them.
    std::set<std::string> _styledLayers;
    // The style sets this configuration registered, by name. It takes down
    // only these: when the view changes to another document, the new
    // configuration's sets take the names over while this one still lives,
    // and must stay when it goes.
    std::map<std::string, std::shared_ptr<geometry::style::IStylesSet>> _ownStyleSets;
    std::map<std::string, std::shared_ptr<geometry::style::ILabelStylesSet>> _ownLabelStyleSets;

    // A style that timed out is asked again when its back-off ends, on the
    // engine's frames: it holds the view from drawn-and-idle, and names its
    // time to a resting engine meanwhile.
    struct StyleRetry {
        content::RetryBackOff backOff;
        // Asked again and not answered yet.
        bool asked = false;
    };
    std::map<std::string, StyleRetry> _styleRetries;
    base::event::EventListenerPtr _styleRetryListener;
    // The layer's style timed out (the answer being delivered says so): a
    // retry is owed, not a hidden layer.
    bool _owesStyleRetry(std::string const& layerId, std::string const& address);
    void _askDueStyles();
    void _stopStyleRetries();

    // The content manager of the view's scene manager, or an empty pointer.
    std::shared_ptr<content::IContentManager> const& _contentManager() const;
    // A full disable and enable while enabled; nothing otherwise.
    void _restart();
    // Releases the style sets this configuration registered under the name
    // (the label style set, and with shapeSets the line and polygon set too)
    // and removes those still registered.
    void _removeStyleSets(std::string const& name, bool shapeSets);
    void _requestStyle(std::string const& layerId, StyleUrlTable const& urls, bool shape);
    // The common start of both style completions: the layer and the result,
    // or empty pointers when the completion is to be ignored.
    std::shared_ptr<builder::StyleResult> _takeStyleResult(std::string const& layerId,
                                                           std::shared_ptr<base::object::IObject> const& object,
                                                           std::shared_ptr<scene::layer::ILayer>* layer);
    // Registers the style's sets under the layer's name, in place of any
    // earlier set of that name, and tells the layer's tile reader which
    // document they came from.
    void _addStyleSets(builder::StyleResult const& result, std::string const& layerId, bool shapeStyle);
    void _loadFonts(builder::StyleResult const& result, std::shared_ptr<scene::layer::ILayer> const& layer);
    std::shared_ptr<physics::label::policy::ILabelPolicy> _makeLabelPolicy(
        builder::CategroryData const& category);

    // What completions and font callbacks hold instead of the configuration:
    // it dies with it.
    std::shared_ptr<MapConfigBase*> _self;
};

}  // namespace varmo::app::config
