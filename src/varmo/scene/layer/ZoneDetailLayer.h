#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/io/Uri.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorOption.h"

namespace varmo::scene::label {
class ILabelManager;
struct StencilGeometry;
}  // namespace varmo::scene::label
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::layer {

// Shows one detailed map of one zone over the base map. Its tile addresses
// name the zone and the detail, so showing another one only changes the two
// ids and reloads. Every tile's ground area is filed with the label manager
// as stencil geometry, so base-map labels under it are hidden. When the
// detail changes, the old tiles fade out while the new ones load, and their
// stencil areas stay until they are gone.
class ZoneDetailLayer : public W8qLayer, public IZoneDetail {
public:
    using StencilPtr = std::shared_ptr<scene::label::StencilGeometry>;
    using FadeOutShapes = std::map<terrain::TileKey, ShapePtr>;
    using PendingStencils = std::map<std::string, StencilPtr>;

    // The view outlives the layer.
    explicit ZoneDetailLayer(view::IRenderView* view);
    ~ZoneDetailLayer() override;

    // Takes effect with the next load.
    void setDetailZoneId(std::string const& zoneId, std::string const& detailId) override;
    void setDetailMinLevel(int level) override { setMinLevel(level); }
    int getDetailMinLevel() const override { return getMinLevel(); }
    void show() override { setEnable(true); }
    void hide() override { setEnable(false); }
    // Once the style document made the first sub-layer.
    bool isValid() const override { return !_subLayerTable.empty(); }

    // Without both ids the layer can only be disabled.
    void setEnable(bool enable) override;
    content::LoadingOption makeLoadingOption(terrain::TileKey const& key) const override;
    // The same tile object coming back ends its fade-out first.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    void removeShape(terrain::TileKey const& key) override;
    using W8qLayer::extractVisibleShape;
    // The fading tiles are drawn together with the new ones.
    void extractVisibleShape(traverser::ShapeCollectorTable* collectors) override;
    // Ends the fade-outs and runs the layer release, so the policy and its
    // tile listeners go too.
    void release() override;

    // The per-frame fade-out step (view event 2).
    void onUpdate(base::event::Event const& event);

    // The layer id, level, "_", column, "_", row.
    std::string _getId(terrain::TileKey const& key) const;
    // The first template with its placeholders filled, then the suffix and
    // the cache key; without a template an empty address.
    base::io::Uri _makeUri(terrain::TileKey const& key) const;

    std::string const& getZoneId() const { return _zoneId; }
    std::string const& getDetailId() const { return _detailId; }
    FadeOutShapes const& getFadeOutShapes() const { return _fadeOutShapes; }
    PendingStencils const& getPendingStencils() const { return _pendingStencils; }

protected:
    void _doEnable() override;
    void _doDisable() override;
    void _removeFadeOutShape(terrain::TileKey const& key);
    void _clearFadeOutShape();

private:
    std::shared_ptr<scene::label::ILabelManager> _labelManager() const;
    // The shape's meshes leave the vector sub-layers at full alpha, and its
    // stencil copy leaves the label manager.
    void _endFadeOut(terrain::TileKey const& key, node::shape::IShape const& shape);
    // The vector sub-layer named like the mesh, if there is one.
    IW8qSubLayer* _vectorSubLayer(std::string const& name);
    StencilPtr _makeStencil(terrain::TileKey const& key, node::shape::IShape const& shape) const;

    std::string _zoneId;
    std::string _detailId;
    view::IRenderView* _renderView;
    base::event::EventListenerPtr _updateListener;
    FadeOutShapes _fadeOutShapes;
    PendingStencils _pendingStencils;
    policy::animation::ShapeAnimatorOption _fadeOutOption{0, 300, 1.0f, 0.1f};
    // Alpha per millisecond: (end - start) / duration.
    float _fadeOutRate = -0.003f;
    std::string _fadeOutSuffix = "_fo";
};

}  // namespace varmo::scene::layer
