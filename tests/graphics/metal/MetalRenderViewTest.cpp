/*
 * Creates a render view through the general view factory on a Metal device and checks that the
 * technique it starts with is the Metal one, with no passes yet.
 */
#include <gtest/gtest.h>

#include <memory>

#include "MetalEngineHarness.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

// A render view on the Metal device takes its first technique from the Metal
// back end, not the generic factory's OpenGL ES one.
TEST(MetalRenderView, TheFirstTechniqueIsAnEmptyMetalTechnique) {
    varmo::test::metal::MetalEngineHarness engine({64u, 64u});
    // Stands in for the asset manager's root, document and cache directories at once. It is
    // declared before the view, so it is removed only after the view is destroyed.
    varmo::test::ScopedTempDir dir{"varmo-metal-view"};
    auto assets = std::make_shared<varmo::content::asset::AssetManager>();
    assets->setRootPath(dir.path());
    assets->setDocumentDirectoryPath(dir.path());
    assets->setCacheDirectoryPath(dir.path());
    auto view = varmo::view::factory::CreateRenderView(
        "map", engine.device.get(), varmo::content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1}, nullptr,
        assets, varmo::geometry::factory::CreateRenderViewScene());
    view->initialize();
    // The view hands out its technique by a general type, so the cast is the actual test: it gives
    // null for another back end's technique.
    auto technique = std::dynamic_pointer_cast<varmo::graphics::effect::MetalEffectTechnique>(view->getEffectTechnique());
    ASSERT_NE(technique, nullptr);
    EXPECT_EQ(technique->getRenderPassCount(), 0u);
    view->release();
}

}  // namespace
