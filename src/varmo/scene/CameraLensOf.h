#pragma once

#include <optional>

#include "varmo/graphics/effect/CameraLens.h"

namespace varmo::scene {

class ISceneManager;

// The lens of the scene's camera as the shader parameters read it; empty
// without a scene, camera or lens. What a view hands its passes.
std::optional<graphics::effect::CameraLens> cameraLensOf(ISceneManager const* scene);

}  // namespace varmo::scene
