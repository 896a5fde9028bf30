#pragma once

#include "varmo/scene/SceneManagerBase.h"

namespace varmo::scene {

// The scene manager of every view: update drives the terrain, extractScene
// asks every layer in insertion order.
class DefaultSceneManager : public SceneManagerBase {
public:
    explicit DefaultSceneManager(view::IRenderView const* view) : SceneManagerBase(view) {}

    void initialize() override {}
    void update() override;
    // Each layer resets its own collector and files it under its id; the table
    // itself is neither cleared nor read here.
    void extractScene(traverser::ShapeCollectorTable& collectors) override;
};

}  // namespace varmo::scene
