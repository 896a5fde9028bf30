/*
 * Exercises the part of the effect model that does not depend on a back end: a technique owns
 * render passes, each with a list of passes and commands, and the list is sorted, run, searched,
 * emptied and released. A small technique built on the shared base runs the lists, while recording
 * doubles write each call to a shared journal as "p:" for prepare, "x:" for execute or "r:" for
 * release, followed by the name. Tests compare the journal or count its entries, so the number of
 * calls matters as well as their order. The remaining tests cover clear values, layer names and
 * the command base.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GraphicsDoubles.h"
#include "support/LogCapture.h"
#include "varmo/graphics/effect/EffectTechniqueBase.h"
#include "varmo/graphics/effect/GraphicsCommandBase.h"
#include "varmo/graphics/effect/LayerInfos.h"
#include "varmo/graphics/effect/RenderPass.h"

namespace {

using namespace varmo::test::graphics;
using varmo::graphics::effect::AddLayerInfo;
using varmo::graphics::effect::EffectTechniqueBase;
using varmo::graphics::effect::GraphicsCommandBase;
using varmo::graphics::effect::IEffectPass;
using varmo::graphics::effect::IGraphicsCommand;
using varmo::graphics::effect::RenderPass;
using varmo::test::LogCapture;

// The part of a back end's render that the effect model fixes: sort when
// asked, then per render pass prepare the operations that report renderables
// and execute every operation in list order.
class Technique : public EffectTechniqueBase<RenderPass> {
public:
    // Render passes are made up front because operations are added by render pass index. A
    // technique built with 0 has no valid index and refuses every add.
    explicit Technique(unsigned renderPasses) {
        for (unsigned i = 0; i < renderPasses; ++i) {
            addRenderPass(std::make_shared<RenderPass>());
        }
    }
    void render(bool) override {
        // Sorts only if a sort is pending. Adding an operation makes one pending, while changing
        // the z-order of an operation already in the list does not; that takes needSorting.
        _sortOperations();
        for (auto const& renderPass : renderPasses) {
            // Taken once so that both loops walk the same list. Two loops are needed because every
            // prepare of a render pass has to come before its first execute.
            auto const operations = renderPass->getOperations();
            for (auto const& operation : operations) {
                // An operation without renderables skips the preparation but is still executed
                // below.
                if (operation->getRenderableCount() > 0) {
                    operation->prepareExecute();
                }
            }
            for (auto const& operation : operations) {
                operation->execute();
            }
        }
    }
    void renderEmpty(bool) override {}
};

class EffectModel : public ::testing::Test {
protected:
    std::shared_ptr<RecordingCommand> command(std::string name, int zOrder) {
        return std::make_shared<RecordingCommand>(std::move(name), zOrder, journal);
    }
    std::shared_ptr<RecordingPass> pass(std::string name, int zOrder) {
        return std::make_shared<RecordingPass>(std::move(name), zOrder, journal);
    }
    std::size_t count(std::string const& entry) const {
        return std::count(journal->begin(), journal->end(), entry);
    }

    // Shared by all doubles the fixture makes, so calls on different operations end up in one
    // sequence. Each test gets a fixture of its own and thus starts with an empty journal.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(EffectModel, OperationsRunInAscendingZOrderOnceSortingIsRequested) {
    Technique technique(1);
    technique.addCommand(command("c20", 20), 0);
    technique.addPass(pass("p10", 10), 0);
    technique.addCommand(command("cMinus5", -5), 0);
    auto const zero = pass("p0", 0);
    // Makes p0 the only operation that is prepared, hence the single "p:p0" ahead of all executes,
    // although cMinus5 sorts before it.
    zero->renderableCount = 3;
    technique.addPass(zero, 0);

    // Added with z-orders 20, 10, -5, 0 and run as -5, 0, 10, 20, without any call to needSorting.
    technique.render(false);
    EXPECT_EQ(*journal, (Journal{"p:p0", "x:cMinus5", "x:p0", "x:p10", "x:c20"}));

    // A changed z-order counts only after needSorting.
    zero->setZOrder(30);
    journal->clear();
    technique.render(false);
    EXPECT_EQ(*journal, (Journal{"p:p0", "x:cMinus5", "x:p0", "x:p10", "x:c20"}));
    // Now the 30 set above takes effect and p0 moves from second place to the end, behind c20.
    technique.needSorting();
    journal->clear();
    technique.render(false);
    EXPECT_EQ(*journal, (Journal{"p:p0", "x:cMinus5", "x:p10", "x:c20", "x:p0"}));
}

TEST_F(EffectModel, RemovingAPassReleasesItOncePerRenderPass) {
    Technique technique(3);
    auto const held = pass("fill", 1);
    auto const sibling = pass("fill", 2);
    technique.addPass(held, 1);
    technique.addPass(sibling, 1);
    // Only render pass 1 holds the pass, yet each of the three render passes releases it, which
    // gives three "r:fill". A pass's release must therefore tolerate repeated calls. Removal goes
    // by identity and not by name, so the sibling also called "fill" stays.
    technique.removePass(held);
    EXPECT_EQ(count("r:fill"), 3u);
    EXPECT_EQ(technique.getOperations(1).size(), 1u);
    ASSERT_EQ(technique.getPasses("fill").size(), 1u);
    EXPECT_EQ(technique.getPasses("fill")[0], sibling);

    // The last pass of a name takes the name with it.
    journal->clear();
    technique.removePass(sibling);
    EXPECT_EQ(count("r:fill"), 3u);
    EXPECT_TRUE(technique.getPasses("fill").empty());

    // A pass that was never added is released all the same.
    journal->clear();
    technique.removePass(pass("stranger", 0));
    EXPECT_EQ(*journal, (Journal{"r:stranger", "r:stranger", "r:stranger"}));
}

TEST_F(EffectModel, RemovingACommandRemovesEveryOccurrence) {
    Technique technique(2);
    auto const clear = command("clear", 1);
    auto const other = command("other", 2);
    technique.addCommand(clear, 0);
    technique.addCommand(other, 0);
    technique.addCommand(clear, 0);
    technique.addCommand(clear, 1);
    // Three entries disappear, two from render pass 0 and one from render pass 1, but the releases
    // follow the number of render passes and not of entries.
    technique.removeCommand(clear);
    EXPECT_EQ(count("r:clear"), 2u);  // once per render pass
    ASSERT_EQ(technique.getOperations(0).size(), 1u);
    EXPECT_EQ(technique.getOperations(0)[0], other);
    EXPECT_TRUE(technique.getOperations(1).empty());
}

TEST_F(EffectModel, ClearingReleasesEveryEntryInListOrder) {
    Technique technique(2);
    auto const twice = pass("twice", 1);
    technique.addPass(twice, 0);
    technique.addCommand(command("between", 2), 0);
    technique.addPass(twice, 0);
    technique.addCommand(command("second", 0), 1);
    ASSERT_EQ(technique.getPasses("twice").size(), 2u);

    // Clearing releases once per entry, unlike removal, so the pass added twice is released twice.
    // It does not sort first either: "between" with z-order 2 is released between the two entries
    // with z-order 1, just as they were added.
    technique.clearOperations();
    EXPECT_EQ(*journal, (Journal{"r:twice", "r:between", "r:twice", "r:second"}));
    EXPECT_TRUE(technique.getOperations(0).empty());
    EXPECT_TRUE(technique.getPasses("twice").empty());
    // The render passes themselves stay, so the technique can be filled again with the same
    // indexes.
    EXPECT_EQ(technique.getRenderPassCount(), 2u);
}

TEST_F(EffectModel, PassesAreFoundInTheFirstRenderPassThatHasThem) {
    Technique technique(3);
    auto const late = pass("label", 0);
    auto const early = pass("label", 0);
    auto const early2 = pass("label", 1);
    technique.addPass(late, 2);
    technique.addPass(early, 1);
    technique.addPass(early2, 1);
    technique.addPass(pass("other", 0), 0);
    // The search follows the render pass index and not the time of adding. late was added first
    // but sits in render pass 2, so render pass 1 answers, and its matches are not merged with
    // those of later render passes.
    auto const& found = technique.getPasses("label");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], early);
    EXPECT_EQ(found[1], early2);
    // Names must match in full, and an unknown name gives an empty list instead of an exception.
    EXPECT_TRUE(technique.getPasses("labe").empty());
    EXPECT_TRUE(technique.getPasses("").empty());
}

TEST_F(EffectModel, RenderPassIndexOutOfRangeThrowsAndAddsNothing) {
    Technique technique(2);
    EXPECT_THROW(technique.addPass(pass("p", 0), 2), std::out_of_range);
    EXPECT_THROW(technique.addCommand(command("c", 0), 7), std::out_of_range);
    EXPECT_THROW(technique.getOperations(2), std::out_of_range);
    // The largest 32-bit value, which is what -1 becomes when converted to an unsigned index.
    EXPECT_THROW(technique.getRenderPass(0xFFFFFFFFu), std::out_of_range);
    EXPECT_TRUE(technique.getOperations(0).empty());
    EXPECT_TRUE(technique.getOperations(1).empty());

    Technique empty(0);
    EXPECT_THROW(empty.addPass(pass("p", 0), 0), std::out_of_range);
    // A refused operation is not released by the technique either; it is still the caller's to
    // deal with.
    EXPECT_TRUE(journal->empty());
}

TEST_F(EffectModel, ReleaseClearsOperationsAndForgetsTheRenderer) {
    FakeRenderView view;
    Technique technique(2);
    technique.setRenderer(&view);
    technique.addCommand(command("c", 0), 1);
    // Does what clearOperations does and also drops the renderer, while the render passes survive.
    technique.release();
    EXPECT_EQ(*journal, (Journal{"r:c"}));
    EXPECT_EQ(technique.getRenderer(), nullptr);
    EXPECT_EQ(technique.getRenderPassCount(), 2u);
}

TEST(RenderPass, StartsWithWhiteClearValuesAndCopiesNewOnesWhole) {
    RenderPass renderPass;
    auto const& defaults = renderPass.getClearBufferElements();
    EXPECT_EQ(defaults.color.getRGBAColor(), 0xFFFFFFFFu);
    EXPECT_EQ(defaults.colorVector.x, 1.0f);
    EXPECT_EQ(defaults.colorVector.w, 1.0f);
    EXPECT_EQ(defaults.depth, 1.0f);
    EXPECT_EQ(defaults.stencil, 0.0f);
    EXPECT_TRUE(renderPass.getPasses("anything").empty());

    varmo::graphics::view::ClearBufferElements elements;
    elements.color = varmo::image::Color(0x336699FFu);
    elements.colorVector = elements.color.getNRGBAColor();
    elements.depth = 0.5f;
    elements.stencil = 1.9f;
    renderPass.setClearBufferElements(elements);
    auto const& stored = renderPass.getClearBufferElements();
    EXPECT_EQ(stored.color.getRGBAColor(), 0x336699FFu);
    // Each channel is divided by 255: 0x33 is 51 and gives 0.2, 0x99 is 153 and gives 0.6.
    EXPECT_FLOAT_EQ(stored.colorVector.x, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(stored.colorVector.z, 0x99 / 255.0f);
    EXPECT_EQ(stored.depth, 0.5f);
    // Handed on as an unsigned integer, truncated.
    EXPECT_EQ(static_cast<std::uint32_t>(stored.stencil), 1u);
}

TEST(LayerInfos, DuplicateNameIsRefusedAndLoggedPerAttempt) {
    LogCapture log;
    std::vector<IEffectPass::LayerInfo> layers;
    EXPECT_TRUE(AddLayerInfo(layers, {"road", 5}));
    EXPECT_TRUE(AddLayerInfo(layers, {"roads", 1}));  // another name, though it starts alike
    // Only the name decides. A second "road" is refused whether its z-order is -3 or 5, and the
    // first entry keeps its 5.
    EXPECT_FALSE(AddLayerInfo(layers, {"road", -3}));
    EXPECT_FALSE(AddLayerInfo(layers, {"road", 5}));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].layerName, "road");
    EXPECT_EQ(layers[0].zOrder, 5);
    EXPECT_EQ(log.count("[E][Z4rCore] cannot insert duplicated layer to pass: road"), 2u);
    EXPECT_EQ(log.lines().size(), 2u);

    // Names compare byte for byte.
    std::string const withNul("road\0x", 6);
    // The explicit length 6 keeps the zero byte and the x in the name. A comparison that stopped
    // at the zero byte would see "road" and refuse it as a duplicate.
    EXPECT_TRUE(AddLayerInfo(layers, {withNul, 0}));
    EXPECT_FALSE((IEffectPass::LayerInfo{withNul, 0} == std::string("road")));
}

// The least a concrete command needs, with accessors that let the test see the view and render
// target the base class stores.
class ClearCommand : public GraphicsCommandBase {
public:
    explicit ClearCommand(varmo::graphics::view::IGraphicsView const& view) : GraphicsCommandBase(view) {
        name = "clear";
    }
    std::int32_t execute() override { return 0; }
    varmo::graphics::view::IGraphicsView const* view() const { return renderView; }
    auto const& target() const { return renderTarget; }
};

TEST(GraphicsCommandBase, TakesTheDefaultTargetAndDropsItOnRelease) {
    FakeRenderView view;
    ClearCommand command(view);
    EXPECT_EQ(command.view(), &view);
    EXPECT_EQ(command.target(), view.device->getDefaultRenderTarget());
    EXPECT_EQ(command.getName(), "clear");
    EXPECT_EQ(command.getZOrder(), 0);
    EXPECT_EQ(command.getRenderableCount(), 0);
    EXPECT_TRUE(command.isCommand());
    // The base cannot copy a command whose class it does not know, so a command class that leaves
    // memberwiseClone alone throws when cloned.
    try {
        (void)command.memberwiseClone();
        ADD_FAILURE() << "clone of the base succeeded";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "not implemented.");
    }
    command.release();
    EXPECT_EQ(command.target(), nullptr);
    // A count of 1 means the command gave up its share of the target on release; one that kept it
    // would raise the count.
    EXPECT_EQ(view.device->getDefaultRenderTarget().use_count(), 1);
}

}  // namespace
