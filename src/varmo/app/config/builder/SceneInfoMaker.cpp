#include "varmo/app/config/builder/SceneInfoMaker.h"

#include <algorithm>
#include <numbers>

#include "varmo/graphics/view/IViewport.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/CameraFactory.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/ILayerPolicy.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorOption.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::builder {

namespace {

using scene::factory::CameraFactory;
using scene::factory::LayerFactory;

constexpr int kOrthogonalLense = 1;
constexpr int kPanoramaLense = 2;
constexpr double kMapFar = 100.0;
constexpr double kPanoramaFar = 2000.0;

}  // namespace

content::LoadingPriority SceneInfoMaker::GetLoadingPriority(std::string const& word) {
    if (word == "high") {
        return content::kLoadingPriorityHigh;
    }
    if (word == "low") {
        return content::kLoadingPriorityLow;
    }
    return content::kLoadingPriorityNormal;
}

void SceneInfoMaker::FillCameraOption(view::IRenderView* view, LensOption const& option) {
    auto const& camera = view->getSceneManager()->getCamera();
    auto const& rect = view->getViewport().getRectangle();
    double const shorter = std::min(rect.width, rect.height);
    double const longer = std::max(rect.width, rect.height);
    auto const aspect = static_cast<float>(shorter / longer);
    bool const useFovY = rect.width <= rect.height;

    std::shared_ptr<scene::node::camera::lense::ILense> lense;
    if (option.lenseType == kOrthogonalLense) {
        lense = CameraFactory::CreateOrthogonalLense(*camera);
        lense->setFov(std::numbers::pi / 2.0);
        lense->setUseFovY(useFovY);
        lense->setAspectRatio(aspect);
    } else {
        lense = CameraFactory::CreatePerspectiveLense();
        lense->setFov(option.fov);
        lense->setUseFovY(useFovY);
        lense->setAspectRatio(aspect);
        lense->setNear(1.0);
        lense->setFar(option.lenseType == kPanoramaLense ? kPanoramaFar : kMapFar);
    }
    camera->setLense(lense);
    if (option.lenseType == kPanoramaLense) {
        // The panorama eye sits in its sphere looking north, +Z up.
        using Vector3 = scene::node::Vector3;
        camera->lookAt(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
    }
    camera->updateTransform();
}

std::shared_ptr<scene::layer::policy::ILayerPolicy> SceneInfoMaker::MakeLayerPolicy(view::IRenderView* view,
                                                                                    Json::Value const& policy,
                                                                                    DeviceType deviceType,
                                                                                    bool callerFlag) {
    std::string const type = policy["type"].asString();
    scene::layer::policy::LayerPolicyOption option;
    option.shapeAnimator = MakeShapeAnimator(view, policy["animation"]);
    option.keepMaxLevel = policy["keep_max_level"].asBool();
    option.zoomInOut = false;
    option.showWaitingContent = callerFlag;

    if (type == "visible_node") {
        return LayerFactory::CreateVisibleNode(option);
    }
    if (type == "keeping_visible_node_zoom_in") {
        return LayerFactory::CreateKeepingVisibleNode(option);
    }
    if (type == "keeping_visible_node_zoom_inout") {
        option.zoomInOut = true;
        return LayerFactory::CreateKeepingVisibleNode(option);
    }
    if (type == "leaf_node") {
        return LayerFactory::CreateTreeLeafNode(option);
    }
    if (type == "visible_adjacent_node") {
        // Device kind 1 always looks one level back, whatever the description says.
        int const range = deviceType == 1 ? 1 : policy["range"].asInt();
        return LayerFactory::CreateVisibleAndAdjacentNode(option, range);
    }
    if (type == "auto_remove_shape_by_level") {
        return LayerFactory::CreateAutoRemoveUnvisibleContent(option);
    }
    if (type == "panorama_preview") {
        return LayerFactory::CreatePanoramaPreviewLayerPolicy(option);
    }
    if (type == "panorama_tile") {
        return LayerFactory::CreatePanoramaTileLayerPolicy(option);
    }
    if (type == "panorama_masking") {
        return LayerFactory::CreatePanoramaMaskingLayerPolicy(option);
    }
    return LayerFactory::CreateEmptyLayerPolicy();
}

std::shared_ptr<scene::layer::policy::animation::IShapeAnimator> SceneInfoMaker::MakeShapeAnimator(
    view::IRenderView* view, Json::Value const& animation) {
    std::string const type = animation["type"].asString();
    scene::layer::policy::animation::ShapeAnimatorOption option;
    if (type == "fade_in") {
        option.type = 1;
        option.startAlpha = static_cast<float>(animation["start_alpha"].asDouble());
        option.endAlpha = static_cast<float>(animation["end_alpha"].asDouble());
        option.duration = animation["duration"].asInt();
    } else if (type == "grow_up") {
        option.type = 2;
        option.duration = animation["duration"].asInt();
    } else if (type == "scale_up") {
        option.type = 3;
        option.duration = animation["duration"].asInt();
    }
    return LayerFactory::CreateShapeAnimator(*view, option);
}

void SceneInfoMaker::FillLayerOption(std::shared_ptr<scene::layer::ILayer> const& layer,
                                     std::shared_ptr<scene::terrain::ITerrain> const& terrain,
                                     Json::Value const& entry) {
    scene::terrain::TerrainOption const fallback;
    auto const& terrainOption = terrain ? terrain->getOption() : fallback;
    layer->setMinLevel(std::max(entry["min_level"].asInt(), terrainOption.minLevel));
    layer->setMaxLevel(std::min(entry["max_level"].asInt(), terrainOption.maxLevel));
    layer->setCheckFrustum(entry["check_frustum"].asBool());
    layer->setCollisionable(true);
}

}  // namespace varmo::app::config::builder
