#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"

namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::geometry::style {
class ILabelStylesSet;
class IStylesSet;
}  // namespace varmo::geometry::style
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api::dev {

// For developers: overlays the terrain's tile grid (each visible tile's left
// and top edges in red and a label with its tile key) on a map view. No view
// manager makes it; it is registered like any other API manager when the
// grid is wanted. The grid shows while the manager is enabled and shown.
// Render thread.
class MapTileGridManager : public ApiManagerBase<IApiManager> {
public:
    static constexpr char const* kLineLayerName = "map_grid_line";
    static constexpr char const* kLabelLayerName = "map_tile_lrc";
    static constexpr char const* kReaderName = "map_grid";
    static constexpr int kPassZOrder = 15000;

    MapTileGridManager(IAppEngine* engine, view::IRenderView* view);
    ~MapTileGridManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapTileGridManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Either may come in any state; it takes effect at once when enabled,
    // else at the next enable.
    void showGrid();
    void hideGrid();
    bool isShown() const { return _shown; }

    std::shared_ptr<scene::layer::ILayer> const& getGridLayer() const { return _gridLayer; }
    std::shared_ptr<geometry::style::IStylesSet> const& getLineStylesSet() const { return _lineStylesSet; }
    std::shared_ptr<geometry::style::ILabelStylesSet> const& getLabelStylesSet() const { return _labelStylesSet; }
    std::shared_ptr<content::reader::ITypeReader> const& getReader() const { return _reader; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _switchGrid();
    // Made once, and only over a terrain that has levels to draw lines on.
    void _makeLineStyleSet(std::string const& name);

    std::shared_ptr<content::reader::ITypeReader> _reader;
    std::shared_ptr<scene::layer::ILayer> _gridLayer;
    std::shared_ptr<scene::layer::ILayer> _lineLayer;
    std::shared_ptr<scene::layer::ILayer> _labelLayer;
    std::shared_ptr<geometry::style::IStylesSet> _lineStylesSet;
    std::shared_ptr<geometry::style::ILabelStylesSet> _labelStylesSet;
    std::shared_ptr<physics::label::policy::ILabelPolicy> _labelPolicy;
    bool _shown = false;
};

}  // namespace varmo::app::api::dev
