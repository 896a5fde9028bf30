// Each map and panorama effect element that names both GLSL shaders and a Metal source:
// the Metal functions, reflected by the project's Metal layer, must ask for
// exactly the parameter kinds the linked GLSL program on Mesa has active. A
// uniform one side reads and the other never declares (or declares and never
// reads) would leave one back end drawing with a value the other lacks.

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "DataPaths.h"
#include "graphics/gles/EffectTestSupport.h"
#include "graphics/metal/MetalMapShaderSupport.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/platform/metal/Metal.h"

namespace varmo::test::gles {
namespace {

namespace fs = std::filesystem;
namespace shaders = varmo::test::metal::map_shaders;

fs::path twinEffectsDir() {
    return fs::path(VARMO_SOURCE_ASSETS) / "svc/config/effects";
}

std::string kindList(std::set<int> const& kinds) {
    std::string text;
    for (int k : kinds) {
        text += (text.empty() ? "" : " ") + std::to_string(k);
    }
    return text;
}

class MetalTwinParity : public EffectFixture {};

TEST_F(MetalTwinParity, MetalFunctionsAskForTheKindsTheLinkedGlslProgramHasActive) {
    if (IsSkipped()) {
        return;
    }
    auto const metalDevice = platform::metal::createSystemDefaultDevice();
    ASSERT_TRUE(metalDevice);
    std::set<std::string> checked;
    for (fs::path const effect :
         {"vector", "building", "textured", "label", "route", "sprite", "dim_screen", "sphere"}) {
        Json::Value root;
        std::string errors;
        Json::CharReaderBuilder builder;
        std::istringstream in(shaders::readShaderText(twinEffectsDir() / effect / "effect"));
        ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << effect << errors;
        for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
            auto const& element = root[i];
            if (!element.isMember("metal") || !element.isMember("vp") || !element.isMember("fp")) {
                continue;
            }
            std::string const vp = element["vp"].asString();
            std::string const fp = element["fp"].asString();
            SCOPED_TRACE(element["metal"].asString());
            device_->addVertexShader(vp, shaders::readShaderText(twinEffectsDir() / (vp + ".glsl")));
            device_->addFragmentShader(fp, shaders::readShaderText(twinEffectsDir() / (fp + ".glsl")));
            auto const program = device_->getShaderProgram(vp, fp);
            ASSERT_TRUE(program);
            ASSERT_NE(program->getHandle(), 0u);
            std::set<int> glsl;
            for (auto const& [kind, parameter] : program->getActiveParameters()) {
                glsl.insert(static_cast<int>(kind));
            }
            for (std::size_t slot = 0; slot < program->getActiveSamplers().size(); ++slot) {
                if (program->getActiveSamplers()[slot]) {
                    glsl.insert(static_cast<int>(slot));
                }
            }

            auto const reflected = shaders::reflectSource(
                *metalDevice, shaders::readShaderText(twinEffectsDir() / element["metal"].asString()));
            ASSERT_TRUE(reflected.reflection);
            std::set<int> const metal = shaders::activeKinds(*reflected.reflection);
            EXPECT_EQ(metal, glsl) << "Metal: " << kindList(metal) << "\nGLSL:  " << kindList(glsl);
            checked.insert(element["metal"].asString());
        }
    }
    // Every Metal source of the map and panorama sets was compared with its twin.
    std::set<std::string> expected;
    for (auto const& shader : shaders::mapShaders()) {
        expected.insert(shader.metal);
    }
    EXPECT_EQ(checked, expected);
}

}  // namespace
}  // namespace varmo::test::gles
