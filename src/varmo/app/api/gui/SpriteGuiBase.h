#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::app::api::gui {

// What both kinds of panel share: a plain panel shape and the rebuild of the
// picking hierarchy after each component update.
class PanelGuiBase : public GuiBase {
public:
    using GuiBase::GuiBase;

protected:
    ShapePtr _createShape() override;
    // A hierarchy that cannot be built (a root's first pick box outside the
    // hierarchy's area) is logged and left empty: the GUI still draws but is
    // not picked until an update builds it again.
    void _updateBVH(std::vector<int> const& rootStartChunks) override;
    void _updateAnchor(Vector2 const&) override {}
};

// A GUI drawn flat in screen space over the view: the quads are pixels of
// the viewport.
class SpriteGuiBase : public PanelGuiBase {
public:
    // (z, w) of u_sprite_space for screen sprites.
    static math::algebra::Vector2T<float, float> const _spriteSpaceConstantCD;

    using PanelGuiBase::PanelGuiBase;

    // u_sprite_matrix the identity, u_sprite_space (viewport width, viewport
    // height, 0, 1) on every renderable.
    void updateSpriteTransform() override;

protected:
    std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> _createBVH() override;
};

// A GUI hung on a point of the scene (the panel shape's position) and drawn
// facing the screen: the quads are pixel offsets from the point's
// projection.
class BillboardSpriteGuiBase : public PanelGuiBase {
public:
    static math::algebra::Vector4T<float, float> const _spriteSpaceConstant;

    using PanelGuiBase::PanelGuiBase;

    // u_sprite_matrix projection * reference view * model (the reference
    // centre taken out of the model), u_sprite_space (2, -2, 1, 0).
    void updateSpriteTransform() override;

protected:
    std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> _createBVH() override;
};

}  // namespace varmo::app::api::gui
