/*
 * Sets up a view's camera lens and makes layer policies, shape animators and loading priorities
 * from JSON. Words are looked up in shared word lists whose answer is a position, and that
 * position is converted straight to an enum or type number, so the order of those lists is part of
 * the contract. MakeLayerPolicy builds the animator first, puts it into the option and then picks
 * the factory call by policy type. Overloads without a document name forward to the full ones with
 * a general name for warnings. An unknown word leads to a default, not a failure.
 */
#include "varmo/app/config/builder/SceneInfoMaker.h"

#include <algorithm>
#include <numbers>

#include "varmo/app/config/builder/DocumentWords.h"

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
// Far distances of the perspective lens, which is given a near distance of 1: the panorama gets
// 2000, other perspective views 100.
constexpr double kMapFar = 100.0;
constexpr double kPanoramaFar = 2000.0;
// Named in a warning about a word when the caller did not say which document.
constexpr char const* kUnnamedDocument = "a layer document";

}  // namespace

content::LoadingPriority SceneInfoMaker::GetLoadingPriority(std::string const& word) {
    return GetLoadingPriority(word, kUnnamedDocument);
}

content::LoadingPriority SceneInfoMaker::GetLoadingPriority(std::string const& word,
                                                            std::string const& document) {
    // The position found in the word list is cast directly to a priority, so the build stops if
    // the constants are renumbered. Position 2, for instance, must be the low priority.
    static_assert(content::kLoadingPriorityHigh == 0 && content::kLoadingPriorityNormal == 1 &&
                  content::kLoadingPriorityLow == 2);
    auto const place = document_words::kLoadingPriority.find(word, document);
    // An unknown or absent word gives normal priority.
    return place ? static_cast<content::LoadingPriority>(*place) : content::kLoadingPriorityNormal;
}

// Replaces the camera's lens to suit the viewport's present shape. The viewport must already have
// a size, because the aspect ratio divides by its longer side.
void SceneInfoMaker::FillCameraOption(view::IRenderView* view, LensOption const& option) {
    auto const& camera = view->getSceneManager()->getCamera();
    auto const& rect = view->getViewport().getRectangle();
    double const shorter = std::min(rect.width, rect.height);
    double const longer = std::max(rect.width, rect.height);
    // The ratio is the shorter side over the longer, so it does not exceed 1, and `useFovY`
    // carries the orientation. 1080 by 1920 gives 0.5625 with `useFovY` true; 1920 by 1080 gives
    // the same 0.5625 with it false. A square counts as upright.
    auto const aspect = static_cast<float>(shorter / longer);
    bool const useFovY = rect.width <= rect.height;

    std::shared_ptr<scene::node::camera::lense::ILense> lense;
    // The orthogonal lens is made from the camera and gets a fixed angle of half pi; `option.fov`
    // is not used and no near or far distance is set here.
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
        // Every lens type other than the orthogonal one ends up in this branch, so an unknown
        // number behaves as a map perspective lens with far distance 100.
        lense->setFar(option.lenseType == kPanoramaLense ? kPanoramaFar : kMapFar);
    }
    camera->setLense(lense);
    if (option.lenseType == kPanoramaLense) {
        // The panorama eye sits in its sphere looking north, +Z up.
        using Vector3 = scene::node::Vector3;
        camera->lookAt(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
    }
    // Comes last so that the update sees the new lens and, for a panorama, the new viewing
    // direction. For other lens types the camera's position and direction are not changed here.
    camera->updateTransform();
}

std::shared_ptr<scene::layer::policy::ILayerPolicy> SceneInfoMaker::MakeLayerPolicy(view::IRenderView* view,
                                                                                    Json::Value const& policy,
                                                                                    DeviceType deviceType,
                                                                                    bool callerFlag) {
    return MakeLayerPolicy(view, policy, deviceType, callerFlag, kUnnamedDocument);
}

// Collects the shared options first and then chooses the policy. The animator is made even when
// the policy type turns out to be unknown, so one bad description can involve both word lists.
std::shared_ptr<scene::layer::policy::ILayerPolicy> SceneInfoMaker::MakeLayerPolicy(
    view::IRenderView* view, Json::Value const& policy, DeviceType deviceType, bool callerFlag,
    std::string const& document) {
    using document_words::LayerPolicyType;
    scene::layer::policy::LayerPolicyOption option;
    option.shapeAnimator = MakeShapeAnimator(view, policy["animation"], document);
    option.keepMaxLevel = policy["keep_max_level"].asBool();
    option.zoomInOut = false;
    option.showWaitingContent = callerFlag;

    auto const place = document_words::kLayerPolicy.find(policy["type"].asString(), document);
    // An unknown type yields the empty policy, so the caller still receives a policy object from
    // the factory.
    if (!place) {
        return LayerFactory::CreateEmptyLayerPolicy();
    }
    // The enum must list its values in the order of the policy words, because the position is cast
    // without translation.
    switch (static_cast<LayerPolicyType>(*place)) {
        case LayerPolicyType::VisibleNode:
            return LayerFactory::CreateVisibleNode(option);
        case LayerPolicyType::KeepingVisibleNodeZoomIn:
            return LayerFactory::CreateKeepingVisibleNode(option);
        case LayerPolicyType::KeepingVisibleNodeZoomInOut:
            // The two zoom variants share one factory call and differ only in this flag, which
            // must be set before the call.
            option.zoomInOut = true;
            return LayerFactory::CreateKeepingVisibleNode(option);
        case LayerPolicyType::LeafNode:
            return LayerFactory::CreateTreeLeafNode(option);
        case LayerPolicyType::VisibleAdjacentNode: {
            // Device kind 1 always looks one level back, whatever the description says.
            int const range = deviceType == 1 ? 1 : policy["range"].asInt();
            // With "range" 3 in the description, device kind 1 passes 1 and other kinds pass 3;
            // without the key the others pass 0.
            return LayerFactory::CreateVisibleAndAdjacentNode(option, range);
        }
        case LayerPolicyType::AutoRemoveShapeByLevel:
            return LayerFactory::CreateAutoRemoveUnvisibleContent(option);
        case LayerPolicyType::PanoramaPreview:
            return LayerFactory::CreatePanoramaPreviewLayerPolicy(option);
        case LayerPolicyType::PanoramaTile:
            return LayerFactory::CreatePanoramaTileLayerPolicy(option);
        case LayerPolicyType::PanoramaMasking:
            return LayerFactory::CreatePanoramaMaskingLayerPolicy(option);
    }
    // Reached only when a position matches no case, as would happen if a word were added to the
    // list without a branch above.
    return LayerFactory::CreateEmptyLayerPolicy();
}

std::shared_ptr<scene::layer::policy::animation::IShapeAnimator> SceneInfoMaker::MakeShapeAnimator(
    view::IRenderView* view, Json::Value const& animation) {
    return MakeShapeAnimator(view, animation, kUnnamedDocument);
}

std::shared_ptr<scene::layer::policy::animation::IShapeAnimator> SceneInfoMaker::MakeShapeAnimator(
    view::IRenderView* view, Json::Value const& animation, std::string const& document) {
    constexpr int kFadeIn = 1;
    scene::layer::policy::animation::ShapeAnimatorOption option;
    // "none" is the last word and makes no animator type.
    auto const place = document_words::kShapeAnimation.find(animation["type"].asString(), document);
    // Animator types are positions plus one, so the first word is type 1. For the last word,
    // position plus one equals the list size, the test fails and the option keeps its defaults,
    // just as for an unknown word.
    if (place && *place + 1 < document_words::kShapeAnimationWords.size()) {
        option.type = static_cast<int>(*place) + 1;
        option.duration = animation["duration"].asInt();
        // Only the fade-in type reads the alpha keys. For the others the option's default alphas
        // stay, even if the description has these keys.
        if (option.type == kFadeIn) {
            option.startAlpha = static_cast<float>(animation["start_alpha"].asDouble());
            option.endAlpha = static_cast<float>(animation["end_alpha"].asDouble());
        }
    }
    // The factory is called in every case, also for "none" and unknown words, with an option whose
    // type was left at its default.
    return LayerFactory::CreateShapeAnimator(*view, option);
}

// Narrows the entry's level range to what the terrain covers: entry levels 3 to 20 on a terrain of
// 5 to 18 become 5 to 18. An absent "max_level" reads as 0, so the maximum is then at most 0 and
// entries need to state it.
void SceneInfoMaker::FillLayerOption(std::shared_ptr<scene::layer::ILayer> const& layer,
                                     std::shared_ptr<scene::terrain::ITerrain> const& terrain,
                                     Json::Value const& entry) {
    // A named local, so the reference below stays valid for the whole function when there is no
    // terrain; the option's default levels then serve as the limits.
    scene::terrain::TerrainOption const fallback;
    auto const& terrainOption = terrain ? terrain->getOption() : fallback;
    layer->setMinLevel(std::max(entry["min_level"].asInt(), terrainOption.minLevel));
    layer->setMaxLevel(std::min(entry["max_level"].asInt(), terrainOption.maxLevel));
    layer->setCheckFrustum(entry["check_frustum"].asBool());
    // Collision is switched on for every layer and is not read from the entry.
    layer->setCollisionable(true);
}

}  // namespace varmo::app::config::builder
