/*
 * Tests the GLSL to SPIR-V compiler wrapper VulkanShaderUtil and the vertex and fragment shader
 * objects built on it. The compiler is process-wide state: it must be set up before GLSLtoSPV()
 * works, and the first tests switch it on and off directly, by explicit calls and by counting
 * attached devices. The compile tests need no Vulkan device and check the words, the log and
 * stdout. The integration tests run on a real device, where source text or words become a shader
 * module and refused input must leave a null handle. Since the compiler state outlives a single
 * test, each test or fixture that depends on it sets its own starting state.
 */
#include <glslang/Public/ResourceLimits.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "varmo/graphics/vulkan/VulkanShader.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"

namespace {

using varmo::graphics::effect::VulkanFragmentShader;
using varmo::graphics::effect::VulkanShaderUtil;
using varmo::graphics::effect::VulkanVertexShader;
using varmo::test::LogCapture;
using varmo::test::StdoutCapture;
using namespace varmo::test::vulkan;

// The first word of a SPIR-V module, as it reads when the module is in the host's byte order.
constexpr std::uint32_t kSpirvMagic = 0x07230203;

const char* const kVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position, 1.0); }
)";

const char* const kFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0); }
)";

// Words that stand for "no output yet": a failed compile must leave them.
const std::vector<std::uint32_t> kUntouched{1, 2, 3};

// Initialize() does not count its calls: two of them are undone by a single Finalize(). The
// opening Finalize() is there because an earlier test in the same process may have left the
// compiler set up.
TEST(VulkanShaderUtilTest, ProcessStateIsSetUpOnceAndTornDownOnce) {
    VulkanShaderUtil::Finalize();
    ASSERT_FALSE(VulkanShaderUtil::IsInitialized());
    // Finalising a compiler that is not set up must not touch it.
    VulkanShaderUtil::Finalize();
    EXPECT_FALSE(VulkanShaderUtil::IsInitialized());

    VulkanShaderUtil::Initialize();
    VulkanShaderUtil::Initialize();
    EXPECT_TRUE(VulkanShaderUtil::IsInitialized());
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_VERTEX_BIT, kVertex, words));

    // One Finalize undoes both Initialize calls.
    VulkanShaderUtil::Finalize();
    EXPECT_FALSE(VulkanShaderUtil::IsInitialized());
    {
        LogCapture log;
        // Starts from recognisable words, so that a call refused for want of setup can be seen to
        // leave the output alone.
        std::vector<std::uint32_t> out = kUntouched;
        EXPECT_FALSE(VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_VERTEX_BIT, kVertex, out));
        EXPECT_EQ(out, kUntouched);
        EXPECT_TRUE(log.contains("before the compiler was initialised"));
    }

    // Set up again after a tear-down, the compiler works as before.
    VulkanShaderUtil::Initialize();
    std::vector<std::uint32_t> again;
    EXPECT_TRUE(VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_VERTEX_BIT, kVertex, again));
    // The same source must give the same words after a restart, so nothing left from the first run
    // may influence the second.
    EXPECT_EQ(again, words);
}

// Attached devices are counted, unlike Initialize() calls: the count goes 0, 1, 2, 1, 0, and the
// compiler is torn down only on the step back to 0.
TEST(VulkanShaderUtilTest, CompilerLivesFromTheFirstAttachedDeviceToTheLast) {
    VulkanShaderUtil::Finalize();
    ASSERT_EQ(VulkanShaderUtil::AttachedDeviceCount(), 0u);

    VulkanShaderUtil::AttachDevice();
    EXPECT_TRUE(VulkanShaderUtil::IsInitialized());
    VulkanShaderUtil::AttachDevice();
    VulkanShaderUtil::DetachDevice();
    EXPECT_TRUE(VulkanShaderUtil::IsInitialized()) << "one device is still alive";
    VulkanShaderUtil::DetachDevice();
    EXPECT_FALSE(VulkanShaderUtil::IsInitialized());

    // A release without a matching attach neither goes negative nor tears
    // down what a later device sets up.
    VulkanShaderUtil::DetachDevice();
    EXPECT_EQ(VulkanShaderUtil::AttachedDeviceCount(), 0u);
    VulkanShaderUtil::AttachDevice();
    EXPECT_TRUE(VulkanShaderUtil::IsInitialized());
    VulkanShaderUtil::DetachDevice();
    EXPECT_FALSE(VulkanShaderUtil::IsInitialized());
}

TEST(VulkanShaderUtilTest, StagesMapToCompilerLanguages) {
    struct Case {
        VkShaderStageFlagBits stage;
        EShLanguage language;
    };
    const Case cases[] = {
        {VK_SHADER_STAGE_VERTEX_BIT, EShLangVertex},
        {VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, EShLangTessControl},
        {VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, EShLangTessEvaluation},
        {VK_SHADER_STAGE_GEOMETRY_BIT, EShLangGeometry},
        {VK_SHADER_STAGE_FRAGMENT_BIT, EShLangFragment},
        {VK_SHADER_STAGE_COMPUTE_BIT, EShLangCompute},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(VulkanShaderUtil::GetLanguage(c.stage), c.language) << c.stage;
    }
    // The plain numbers pin the enumerators' values as well; the table above would still pass if
    // the library renumbered them.
    EXPECT_EQ(VulkanShaderUtil::GetLanguage(VK_SHADER_STAGE_FRAGMENT_BIT), 4);
    EXPECT_EQ(VulkanShaderUtil::GetLanguage(VK_SHADER_STAGE_COMPUTE_BIT), 5);

    // VK_SHADER_STAGE_ALL_GRAPHICS is a mask of several stages and so has no single language.
    // EShLangCount is the "none" result that callers must check for, and it has to come back
    // without anything being printed.
    StdoutCapture out;
    EXPECT_EQ(VulkanShaderUtil::GetLanguage(VK_SHADER_STAGE_ALL_GRAPHICS), EShLangCount);
    EXPECT_EQ(out.stop(), "");
}

// Compares the filled record with glslang's own defaults field by field, so a limit that is
// forgotten when the library gains one is reported by its index.
TEST(VulkanShaderUtilTest, ResourceLimitsAreTheCompilersDefaults) {
    TBuiltInResource ours;
    // Any field left unset keeps this pattern and shows up below.
    std::memset(&ours, 0x5a, sizeof ours);
    VulkanShaderUtil::initializeResources(ours);
    TBuiltInResource const& defaults = *GetDefaultResources();

    // The record begins with a run of int fields and ends with the limits struct of bools, so the
    // part before limits can be walked as an int array.
    auto const* a = reinterpret_cast<const int*>(&ours);
    auto const* b = reinterpret_cast<const int*>(&defaults);
    std::size_t const numericLimits = offsetof(TBuiltInResource, limits) / sizeof(int);
    // 102 ints are 408 bytes before limits. A library with more or fewer fields stops the test
    // here, which is the cue to update initializeResources().
    ASSERT_EQ(numericLimits, 102u) << "the record changed shape";
    for (std::size_t i = 0; i < numericLimits; ++i) {
        EXPECT_EQ(a[i], b[i]) << "numeric limit " << i;
    }
    // A few limits are checked by name and value too, since the loop shows only that both records
    // agree.
    EXPECT_EQ(ours.maxLights, 32);
    EXPECT_EQ(ours.minProgramTexelOffset, -8);
    EXPECT_EQ(ours.maxSamples, 4);

    TLimits const& l = ours.limits;
    for (bool flag :
         {l.nonInductiveForLoops, l.whileLoops, l.doWhileLoops, l.generalUniformIndexing,
          l.generalAttributeMatrixVectorIndexing, l.generalVaryingIndexing, l.generalSamplerIndexing,
          l.generalVariableIndexing, l.generalConstantMatrixVectorIndexing}) {
        EXPECT_TRUE(flag);
    }
}

// There is no matching teardown, so the compiler stays set up after these tests. That is harmless
// to repeat because Initialize() may be called again, and tests that need it off call Finalize()
// first.
class VulkanShaderCompileTest : public ::testing::Test {
protected:
    void SetUp() override { VulkanShaderUtil::Initialize(); }
};

TEST_F(VulkanShaderCompileTest, ValidSourcesGiveSpirvWords) {
    for (auto const& [stage, source] : {std::pair{VK_SHADER_STAGE_VERTEX_BIT, kVertex},
                                        std::pair{VK_SHADER_STAGE_FRAGMENT_BIT, kFragment}}) {
        std::vector<std::uint32_t> words = kUntouched;
        ASSERT_TRUE(VulkanShaderUtil::GLSLtoSPV(stage, source, words));
        // A SPIR-V header is five words long, so more than five means that instructions follow it.
        ASSERT_GT(words.size(), 5u);
        // The words replace what the vector held; nothing is appended to it.
        EXPECT_EQ(words[0], kSpirvMagic);
    }
}

// Covers each way a compile can end early: refused before parsing (no source, unknown stage),
// failed while parsing, and failed at linking. The source without main parses well and fails only
// in the link step.
TEST_F(VulkanShaderCompileTest, FailedCompilesLeaveTheOutputAndLogTheCompilersMessages) {
    struct Case {
        const char* name;
        VkShaderStageFlagBits stage;
        const char* source;
        const char* logged;
    };
    const Case cases[] = {
        {"syntax error", VK_SHADER_STAGE_VERTEX_BIT,
         "#version 450\nvoid main() { gl_Position = vec4(1.0) }\n", "syntax error"},
        {"undeclared name", VK_SHADER_STAGE_FRAGMENT_BIT,
         "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = missing; }\n",
         "'missing' : undeclared"},
        {"no entry point (link)", VK_SHADER_STAGE_VERTEX_BIT, "#version 450\nvoid other() {}\n",
         "Missing entry point"},
        {"includes are refused", VK_SHADER_STAGE_VERTEX_BIT,
         "#version 450\n#extension GL_GOOGLE_include_directive : require\n#include \"common.glsl\"\nvoid "
         "main() {}\n",
         "common.glsl"},
        {"no source", VK_SHADER_STAGE_VERTEX_BIT, nullptr, "without a source"},
        {"unknown stage", VK_SHADER_STAGE_ALL, kVertex, "unknown shader stage"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both captures are made anew for each case, so a message from one case cannot satisfy the
        // check of the next.
        LogCapture log;
        StdoutCapture out;
        std::vector<std::uint32_t> words = kUntouched;
        EXPECT_FALSE(VulkanShaderUtil::GLSLtoSPV(c.stage, c.source, words));
        // The compiler's messages belong in the log; nothing may reach stdout.
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(words, kUntouched);
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "nothing logged" : log.lines()[0].text);
        for (auto const& line : log.lines()) {
            EXPECT_EQ(line.level, varmo::common::LogLevel::Error);
        }
    }
}

// SPIR-V of exactly `count` words that a validator accepts: a vertex shader
// that does nothing, padded with no-operation instructions inside main.
std::vector<std::uint32_t> validModuleOfWords(std::size_t count) {
    std::vector<std::uint32_t> words =
        compileGlsl(VK_SHADER_STAGE_VERTEX_BIT, "#version 450\nvoid main() {}\n");
    constexpr std::uint32_t kOpLabel = 248;
    // Each no-operation takes exactly one word, so the number of missing words is also the number
    // of instructions to insert.
    constexpr std::uint32_t kOpNop = 1u << 16;  // word count 1, opcode 0
    // Starts behind the five-word header. The first word of an instruction holds its length in the
    // high 16 bits and its opcode in the low 16, so adding the high half steps to the next
    // instruction.
    for (std::size_t i = 5; i < words.size(); i += words[i] >> 16) {
        if ((words[i] & 0xffff) == kOpLabel) {
            // The padding must come after the label, which opens main's block; in front of it, it
            // would lie outside any block. Inserting shifts the words that follow, but the loop
            // ends right after.
            std::size_t const afterLabel = i + (words[i] >> 16);
            if (words.size() < count) {
                words.insert(words.begin() + static_cast<std::ptrdiff_t>(afterLabel), count - words.size(),
                             kOpNop);
            }
            break;
        }
    }
    return words;
}

// Adds the compiler to the device that the base fixture provides. The base SetUp() has to be
// called by hand, because this override replaces it, and device() is usable only after it has run.
class VulkanShaderIntegration : public VulkanFixture {
protected:
    void SetUp() override {
        VulkanFixture::SetUp();
        VulkanShaderUtil::Initialize();
    }
    VkDevice device() const { return device_->getDevice(); }
};

TEST_F(VulkanShaderIntegration, ModuleFromAWordVectorIsGivenAllItsBytes) {
    std::vector<std::uint32_t> const words = validModuleOfWords(100);
    ASSERT_EQ(words.size(), 100u);
    // The layer validates the module: a byte count of a quarter of 400 would
    // cut it short and be reported.
    VkShaderModule module = VK_NULL_HANDLE;
    ASSERT_EQ(VulkanShaderUtil::BuildShaderModuleWithSPV(device(), words, &module), VK_SUCCESS);
    EXPECT_NE(module, VK_NULL_HANDLE);
    // The build functions hand the module to the caller, who has to destroy it while the device is
    // still alive.
    VulkanShaderUtil::DestroyShader(device(), module);
}

// The length passed with a raw pointer counts bytes, as in Vulkan's codeSize, while the stored
// code is a vector of words. Reading the length as words would run to four times the end of the
// array.
TEST_F(VulkanShaderIntegration, RawCodeLengthIsInBytes) {
    std::vector<std::uint32_t> const words = compileGlsl(VK_SHADER_STAGE_VERTEX_BIT, kVertex);
    std::size_t const bytes = words.size() * sizeof(std::uint32_t);

    VulkanVertexShader shader(device(), words.data(), bytes);
    EXPECT_EQ(shader.getSpirVCode(), words);
    EXPECT_NE(shader.getShaderModule(), VK_NULL_HANDLE);
    EXPECT_EQ(shader.getStage(), VK_SHADER_STAGE_VERTEX_BIT);

    struct Case {
        const char* name;
        const std::uint32_t* code;
        std::size_t size;
    };
    // Length and pointer are checked before Vulkan is asked: a byte count that is not a multiple
    // of 4, a zero length, and a null pointer with a plausible length.
    const Case refused[] = {
        {"not a whole number of words", words.data(), bytes - 2},
        {"no bytes", words.data(), 0},
        {"no code", nullptr, bytes},
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.name);
        // Removes the message of the previous case, which would otherwise satisfy the check below.
        log_->clear();
        VulkanVertexShader bad(device(), c.code, c.size);
        EXPECT_TRUE(bad.getSpirVCode().empty());
        EXPECT_EQ(bad.getShaderModule(), VK_NULL_HANDLE);
        EXPECT_TRUE(log_->contains("refused a shader module"));

        // The free function reports the refusal through its result code; the shader object above,
        // whose constructor returns nothing, shows it by empty code and a null module.
        VkShaderModule module = VK_NULL_HANDLE;
        EXPECT_EQ(VulkanShaderUtil::BuildShaderModuleWithSPV(device(), c.code, c.size, &module),
                  VK_ERROR_INITIALIZATION_FAILED);
        EXPECT_EQ(module, VK_NULL_HANDLE);
    }
}

// The words kept by an object must equal the input, or for GLSL the result of compiling the same
// source separately, whichever constructor was used.
TEST_F(VulkanShaderIntegration, ShaderObjectsKeepTheWordsOfTheirModule) {
    std::vector<std::uint32_t> const vertexWords = compileGlsl(VK_SHADER_STAGE_VERTEX_BIT, kVertex);
    std::vector<std::uint32_t> const fragmentWords = compileGlsl(VK_SHADER_STAGE_FRAGMENT_BIT, kFragment);

    VulkanVertexShader fromGlsl(device(), kVertex);
    EXPECT_EQ(fromGlsl.getSpirVCode(), vertexWords);
    EXPECT_NE(fromGlsl.getShaderModule(), VK_NULL_HANDLE);

    VulkanFragmentShader fromWords(device(), fragmentWords);
    EXPECT_EQ(fromWords.getSpirVCode(), fragmentWords);
    EXPECT_NE(fromWords.getShaderModule(), VK_NULL_HANDLE);
    EXPECT_EQ(fromWords.getStage(), VK_SHADER_STAGE_FRAGMENT_BIT);

    // The one-step path from GLSL to a module, without a shader object; the test therefore
    // destroys this module itself.
    VkShaderModule module = VK_NULL_HANDLE;
    EXPECT_EQ(VulkanShaderUtil::BuildShaderModuleWithGLSL(device(), VK_SHADER_STAGE_FRAGMENT_BIT, kFragment,
                                                          &module),
              VK_SUCCESS);
    EXPECT_NE(module, VK_NULL_HANDLE);
    VulkanShaderUtil::DestroyShader(device(), module);
}

// A failed compile must stop both routes, the constructor and the direct build, before module
// creation. The object then holds no words and a null handle, and the function returns an error
// with the handle left null.
TEST_F(VulkanShaderIntegration, GlslThatDoesNotCompileAsksVulkanForNoModule) {
    const char* const broken = "#version 450\nvoid main() { gl_Position = }\n";

    VulkanVertexShader shader(device(), broken);
    EXPECT_EQ(shader.getShaderModule(), VK_NULL_HANDLE);
    EXPECT_TRUE(shader.getSpirVCode().empty());
    EXPECT_TRUE(log_->contains("GLSL parsing failed"));

    VkShaderModule module = VK_NULL_HANDLE;
    EXPECT_EQ(
        VulkanShaderUtil::BuildShaderModuleWithGLSL(device(), VK_SHADER_STAGE_VERTEX_BIT, broken, &module),
        VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(module, VK_NULL_HANDLE);
    // The fixture fails the test on any validation report: an empty module
    // asked of Vulkan would be one.
}

}  // namespace
