#include "varmo/app/api/gui/SpriteGuiBase.h"

#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bvh/GuiBVHNode.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

namespace {

using graphics::effect::EffectParameterType;
using Matrix4d = math::algebra::Matrix4T<double, double>;
using Matrix4f = math::algebra::Matrix4T<float, float>;

}  // namespace

math::algebra::Vector2T<float, float> const SpriteGuiBase::_spriteSpaceConstantCD{0.0f, 1.0f};
math::algebra::Vector4T<float, float> const BillboardSpriteGuiBase::_spriteSpaceConstant{2.0f, -2.0f, 1.0f, 0.0f};

GuiBase::ShapePtr PanelGuiBase::_createShape() {
    return scene::factory::ShapeFactory::CreateShape();
}

void PanelGuiBase::_updateBVH(std::vector<int> const& rootStartChunks) {
    auto* mesh = _mesh();
    if (mesh == nullptr || !mesh->getPhysicsModel()) {
        return;
    }
    auto const& model = mesh->getPhysicsModel();
    auto root = std::dynamic_pointer_cast<physics::bvh::BilboardGuiBvhNode>(model->getRoot());
    if (!root) {
        return;
    }
    root->setRootStartIndex(rootStartChunks);
    try {
        model->setMesh(mesh);
    } catch (std::logic_error const& error) {
        // Touch handling and bridge commands update GUIs where nothing would
        // catch this.
        common::log2Error("Z4rCore", "gui %s is not pickable: %s", getName().c_str(), error.what());
        root->setRootStartIndex({});
        root->build();
    }
}

std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> SpriteGuiBase::_createBVH() {
    return std::make_shared<physics::bvh::GuiBVHNode>(getRenderView(),
                                                      std::make_shared<physics::bound::AxisAlignedBoundingBox>());
}

void SpriteGuiBase::updateSpriteTransform() {
    auto* mesh = _mesh();
    if (mesh == nullptr || getRenderView() == nullptr) {
        return;
    }
    auto const& viewport = getRenderView()->getViewport().getRectangle();
    math::algebra::Vector4T<float, float> const space(static_cast<float>(viewport.width),
                                                      static_cast<float>(viewport.height), _spriteSpaceConstantCD.x,
                                                      _spriteSpaceConstantCD.y);
    for (auto const& renderable : mesh->getRenderables()) {
        renderable->setMatrix(EffectParameterType::SpriteMatrix, Matrix4f::Identity());
        renderable->setParameter(EffectParameterType::SpriteSpace, space);
    }
}

std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> BillboardSpriteGuiBase::_createBVH() {
    return std::make_shared<physics::bvh::BilboardGuiBvhNode>(
        getRenderView(), std::make_shared<physics::bound::AxisAlignedBoundingBox>());
}

void BillboardSpriteGuiBase::updateSpriteTransform() {
    auto* mesh = _mesh();
    auto* view = getRenderView();
    if (mesh == nullptr || view == nullptr || !view->getSceneManager()) {
        return;
    }
    auto const& camera = view->getSceneManager()->getCamera();
    auto const lense = camera ? camera->getLense() : nullptr;
    if (!lense) {
        return;
    }
    Matrix4d const& projection = lense->getProjectionTransform();
    auto const& centre = view->getReferenceCenter();
    for (auto const& renderable : mesh->getRenderables()) {
        Matrix4d model = renderable->getModelTransform();
        model.m[12] -= centre.x;
        model.m[13] -= centre.y;
        model.m[14] -= centre.z;
        Matrix4d const clip = projection * (view->getReferenceViewMatrix() * model);
        Matrix4f matrix;
        for (int k = 0; k < 16; ++k) {
            matrix.m[k] = static_cast<float>(clip.m[k]);
        }
        renderable->setMatrix(EffectParameterType::SpriteMatrix, matrix);
        renderable->setParameter(EffectParameterType::SpriteSpace, _spriteSpaceConstant);
    }
}

}  // namespace varmo::app::api::gui
