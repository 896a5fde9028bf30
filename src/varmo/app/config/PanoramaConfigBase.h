#pragma once

#include <json/value.h>

#include <map>
#include <memory>
#include <string>

#include "varmo/app/config/ConfigBase.h"

namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::app::config::uri {
class TileUri;
}

namespace varmo::app::config {

// The panorama configuration of a view: makes the sphere layers of its layer
// descriptions from the layer files under "svc/config/layers/", gives each
// its reader, content option and policy, and while enabled lists every layer
// in the passes of its effect. Render thread only.
class PanoramaConfigBase : public ConfigBase {
public:
    using LayerTable = std::map<std::string, std::shared_ptr<scene::layer::ILayer>>;

    // The layers of every description join the technique's passes at this
    // order, or 10 after the last entry a pass already holds.
    static constexpr std::int32_t kFirstPassOrder = 100;
    static constexpr std::int32_t kPassOrderStep = 10;

    PanoramaConfigBase(IAppEngine* engine, view::IRenderView* view);

    // A panorama has no styles and no labels.
    void changeStyle(std::string const&) override {}
    void changeLabelScale(std::string const&) override {}

    // Description name to its tile address.
    std::map<std::string, std::shared_ptr<uri::TileUri>> const& getTileUriTable() const { return _tileUriTable; }
    LayerTable const& getLayerTable() const { return _layerTable; }
    // Layer id to the effect whose passes draw it.
    std::map<std::string, std::string> const& getEffectNameTable() const { return _effectNameTable; }

protected:
    void _doEnable() override;
    void _doDisable() override;
    // Drops the layers and their readers; the tile-address and effect tables
    // stay.
    void _doRelease() override;
    // Every description but one named "mask".
    void _doInitialize(ConfigData const& data) override;
    virtual void _doUpdateAfterLoadingStyleFile() {}

    void _makeShapeInfo(LayerData const& data);
    void _makeShapeLayerInfo(LayerData const& data);
    // The layer of one layer-file entry, added to the scene; null when the
    // scene or the entry is unusable.
    std::shared_ptr<scene::layer::ILayer> _makeLayerInfo(LayerData const& data, Json::Value const& entry);

    std::map<std::string, std::shared_ptr<uri::TileUri>> _tileUriTable;
    LayerTable _layerTable;
    std::map<std::string, std::string> _effectNameTable;
};

// The configuration of a panorama view's base panorama.
class WayscopeConfig final : public PanoramaConfigBase {
public:
    using PanoramaConfigBase::PanoramaConfigBase;
};

}  // namespace varmo::app::config
