#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::layer::policy {
class ILayerPolicy;
}
namespace varmo::scene::layer::policy::animation {
class IShapeAnimator;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::app::config::builder {

// The lens a view manager asks for.
struct LensOption {
    // 0 map perspective, 1 orthogonal, 2 panorama perspective; any other value
    // is taken as 0.
    int lenseType = 0;
    // Radians; read by the perspective lenses.
    float fov = 0.0f;
};

// Scene pieces of map and panorama views from their JSON descriptions. Words
// are those of DocumentWords.h, matched exactly; an unknown word takes the
// key's fallback with one warning naming `document` (the forms without it
// name "a layer document"). Absent keys read as JSON null (0, false, empty).
class SceneInfoMaker {
public:
    // "high" 0, "low" 2, anything else 1.
    static content::LoadingPriority GetLoadingPriority(std::string const& word);
    static content::LoadingPriority GetLoadingPriority(std::string const& word, std::string const& document);
    // Gives the view's camera the lens, its aspect from the viewport
    // (shorter side over longer, the field of view on the longer side), and
    // updates the camera.
    static void FillCameraOption(view::IRenderView* view, LensOption const& option);
    // The layer's loading policy; an unknown word gives the empty policy with
    // its own default option. `callerFlag` becomes the option's last flag.
    static std::shared_ptr<scene::layer::policy::ILayerPolicy> MakeLayerPolicy(view::IRenderView* view,
                                                                               Json::Value const& policy,
                                                                               DeviceType deviceType,
                                                                               bool callerFlag);
    static std::shared_ptr<scene::layer::policy::ILayerPolicy> MakeLayerPolicy(view::IRenderView* view,
                                                                               Json::Value const& policy,
                                                                               DeviceType deviceType,
                                                                               bool callerFlag,
                                                                               std::string const& document);
    // "fade_in", "grow_up", "scale_up"; anything else the empty animator.
    static std::shared_ptr<scene::layer::policy::animation::IShapeAnimator> MakeShapeAnimator(
        view::IRenderView* view, Json::Value const& animation);
    static std::shared_ptr<scene::layer::policy::animation::IShapeAnimator> MakeShapeAnimator(
        view::IRenderView* view, Json::Value const& animation, std::string const& document);
    // The description's level range clipped to the terrain's, its frustum
    // check, and collision always on. Without a terrain the range is clipped
    // to 0 to 0, as for a terrain of default option.
    static void FillLayerOption(std::shared_ptr<scene::layer::ILayer> const& layer,
                                std::shared_ptr<scene::terrain::ITerrain> const& terrain,
                                Json::Value const& entry);
};

}  // namespace varmo::app::config::builder
