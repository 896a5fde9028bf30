// A map view's GUI manager over a recording GUI bridge: the two GUI layers,
// engine-ID lookup, dispose, information-window animators, the map view's
// system GUI operations and GUI event routing, and ownership.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/GuiMapFixture.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/InfoWindowAnimator.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/view/InfoWindowAnimationEffect.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"

namespace varmo::sdk::gui_tests {
namespace {

// An effect of the window animators' interface that is not a drop.
using FadeEffect = doubles::InertEffect<InfoWindowAnimationEffect>;

// The settings are chosen so that they can be recognised in the creation message: the
// interpolation travels as "(250,5)", the play count as "5", the height as "30.5" and the hide
// flag as "true".
std::shared_ptr<DropAnimationEffect> dropEffect() {
    auto effect = DropAnimationEffect::create(30.5f);
    effect->setInterpolation({250, InterpolationMethodType::CubicEaseOut});
    effect->setPlayCount(5);
    effect->setHideAtStop(true);
    effect->setRemoveAtStop(true);
    return effect;
}

// Can fill the view's GUI manager with one of each kind.
class PopulatedGuiTest : public GuiMapTest {
protected:
    // The strong references keep the objects alive for the test after the manager or the view has
    // let go of them, so their detached state can still be examined.
    struct Populated {
        std::shared_ptr<SpriteGui> sprite;
        std::shared_ptr<InfoWindow> window;
        std::shared_ptr<InfoWindowAnimator> animator;
    };
    // A sprite GUI "s" and a window "w" in their layers and a drop animator
    // "drop"; the bridge's record emptied.
    Populated populate() {
        // The animator starts empty because a window animator is not made on its own; it is what
        // the manager returns when it is given an effect.
        Populated made{SpriteGui::create("s"), InfoWindow::create("w"), nullptr};
        sprites->addSpriteGui(made.sprite);
        windows->addInfoWindow(made.window);
        made.animator = manager->addInfoWindowAnimator("drop", dropEffect());
        // Taking the messages returns and empties the record, so a test that begins with
        // populate() sees only what its own calls send.
        gui->take();
        return made;
    }
};

// The fixtures give each group of tests its own suite name. Those that derive from
// PopulatedGuiTest can also call populate().
class SdkGuiLayerTest : public GuiMapTest {};
class SdkGuiManagerTest : public PopulatedGuiTest {};
class SdkInfoWindowAnimatorTest : public GuiMapTest {};
class SdkGuiMapViewTest : public PopulatedGuiTest {};

// --- Layers ---------------------------------------------------------------

TEST_F(SdkGuiLayerTest, ATakenNameKeepsTheFirstGuiAndTheSecondStaysDetached) {
    auto const first = SpriteGui::create("p");
    auto const second = SpriteGui::create("p");
    sprites->addSpriteGui(first);
    gui->take();
    sprites->addSpriteGui(second);
    // Showing the refused GUI must not send a message, since the engine would match its name to
    // the first one.
    second->show();
    EXPECT_TRUE(gui->messages.empty());
    EXPECT_EQ(sprites->getSpriteGui("p"), first);
    EXPECT_TRUE(sprites->isSpriteGuiExist("p"));
    EXPECT_FALSE(second->attached());

    auto const window = InfoWindow::create("p");
    // The sprite layer already has a "p", but the two layers keep separate names, so this window
    // is accepted. The second window of that name is not, which leaves one creation message for
    // the two adds.
    windows->addInfoWindow(window);
    windows->addInfoWindow(InfoWindow::create("p"));
    EXPECT_EQ(gui->take(), (Messages{guiMessage("createInfoWindow", {"window:p", kGuiView})}));
    EXPECT_EQ(windows->getAllInfoWindows(), (std::vector<std::shared_ptr<InfoWindow>>{window}));
}

TEST_F(SdkGuiLayerTest, RemovingByAnotherObjectOfTheNameRemovesTheStoredOne) {
    auto const stored = SpriteGui::create("p");
    sprites->addSpriteGui(stored);
    gui->take();
    // The argument serves only to supply a name. The object stored under that name is the one that
    // gets detached, and the engine is told once.
    sprites->removeSpriteGui(SpriteGui::create("p"));
    EXPECT_EQ(gui->take(), (Messages{guiMessage("removeSpriteGui", {"p", kGuiView})}));
    EXPECT_FALSE(sprites->isSpriteGuiExist("p"));
    EXPECT_FALSE(stored->attached());
    // Three calls that must stay silent: showing a detached GUI, removing a name that is no longer
    // there, and removing a null GUI.
    stored->show();
    sprites->removeSpriteGuiWithGuiName("p");
    sprites->removeSpriteGui(nullptr);
    EXPECT_TRUE(gui->messages.empty()) << "detached, and nothing left to remove";

    // Detached, it can come back: the add creates it anew.
    sprites->addSpriteGui(stored);
    auto const window = InfoWindow::create("w");
    windows->addInfoWindow(window);
    windows->removeInfoWindowWithGuiName("w");
    // The sprite's creation message comes first again, as on a first add, which shows that an
    // earlier removal leaves nothing behind that would block its name.
    EXPECT_EQ(gui->take(), (Messages{guiMessage("createSpriteGui", {"sprite:p", kGuiView}),
                                     guiMessage("createInfoWindow", {"window:w", kGuiView}),
                                     guiMessage("removeInfoWindow", {"w", kGuiView})}));
    EXPECT_FALSE(window->attached());
}

TEST_F(SdkGuiLayerTest, ClearDetachesEveryGuiAndAlwaysTellsTheEngine) {
    // Both layers are empty here, and the engine is still told. The clear does not depend on what
    // the layer's own table holds.
    sprites->clear();
    windows->clear();
    EXPECT_EQ(gui->take(), (Messages{guiMessage("clearAllSprites", {kGuiView}),
                                     guiMessage("clearAllInfoWindows", {kGuiView})}));

    auto const a = SpriteGui::create("a");
    auto const b = SpriteGui::create("b");
    // The GUIs are added as b, a and listed as a, b: the layer returns them ordered by name, not
    // by the time they were added.
    sprites->addSpriteGui(b);
    sprites->addSpriteGui(a);
    EXPECT_EQ(sprites->getAllSpriteGuis(), (std::vector<std::shared_ptr<SpriteGui>>{a, b}));
    gui->take();
    sprites->clear();
    // One clear message stands for both GUIs; no removal is sent for either of them, although each
    // one is detached on this side.
    EXPECT_EQ(gui->take(), (Messages{guiMessage("clearAllSprites", {kGuiView})}));
    EXPECT_TRUE(sprites->getAllSpriteGuis().empty());
    EXPECT_FALSE(a->attached());
    EXPECT_FALSE(b->attached());
}

// The layers keep no visibility of their own. The answer changes from false to true between two
// reads without any set call, and each read appears as a message of its own, so a cached value
// would fail both checks.
TEST_F(SdkGuiLayerTest, VisibilityIsTheEnginesAskedEachTime) {
    gui->layerVisibleAnswer = false;
    EXPECT_FALSE(sprites->visible());
    EXPECT_FALSE(windows->visible());
    gui->layerVisibleAnswer = true;
    EXPECT_TRUE(sprites->visible());
    sprites->setVisible(false);
    windows->setVisible(true);
    EXPECT_EQ(gui->messages, (Messages{guiMessage("getSpriteGuiLayerVisible", {kGuiView}),
                                       guiMessage("getInfoWindowLayerVisible", {kGuiView}),
                                       guiMessage("getSpriteGuiLayerVisible", {kGuiView}),
                                       guiMessage("setSpriteGuiLayerVisible", {"false", kGuiView}),
                                       guiMessage("setInfoWindowLayerVisible", {"true", kGuiView})}));
}

// --- Manager ----------------------------------------------------------------

TEST_F(SdkGuiManagerTest, EngineIdsFindTheGuiOfTheirPrefixOnly) {
    // Both GUIs are named "x", so the prefix alone decides which layer is searched: "sg_" leads to
    // sprites and "iw_" to windows. The prefix is case-sensitive and is taken off once, so
    // "sg_sg_x" looks for a sprite named "sg_x" and finds none.
    auto const sprite = SpriteGui::create("x");
    auto const window = InfoWindow::create("x");
    sprites->addSpriteGui(sprite);
    windows->addInfoWindow(window);
    struct Case {
        char const* id;
        std::shared_ptr<GuiBase> found;
    } const cases[] = {
        {"sg_x", sprite}, {"iw_x", window}, {"x", nullptr},     {"lb_x", nullptr}, {"SG_x", nullptr},
        {"sg_y", nullptr}, {"iw_", nullptr}, {"sg_sg_x", nullptr}, {"", nullptr},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(manager->getGui(c.id), c.found) << c.id;
    }
}

TEST_F(SdkGuiManagerTest, AnAnimatorIdKeepsItsFirstAnimatorAndOnlyADropMakesOne) {
    auto const made = manager->addInfoWindowAnimator("drop", dropEffect());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->animatorID(), "drop");
    // The ID is already taken, so the existing animator comes back and the new effect is ignored;
    // its height of 1 never appears in a message.
    EXPECT_EQ(manager->addInfoWindowAnimator("drop", DropAnimationEffect::create(1)), made);
    // An effect that could not make an animator still gets the existing one back, which shows that
    // the ID is looked up before the kind of effect is checked.
    EXPECT_EQ(manager->addInfoWindowAnimator("drop", std::make_shared<FadeEffect>()), made);
    // The remove flag of the drop is not the window animators' business.
    EXPECT_EQ(gui->take(), (Messages{guiMessage("createInfoWindowAnimator",
                                                {"drop", "(250,5)", "5", "30.5", "true", kGuiView})}));

    // With a free ID, an effect of another kind or no effect gives a null pointer. Nothing is
    // stored under the ID and nothing is sent, so callers have to check the result.
    EXPECT_EQ(manager->addInfoWindowAnimator("fade", std::make_shared<FadeEffect>()), nullptr);
    EXPECT_EQ(manager->addInfoWindowAnimator("none", nullptr), nullptr);
    EXPECT_EQ(manager->getInfoWindowAnimator("fade"), nullptr);
    EXPECT_EQ(manager->getInfoWindowAnimator("drop"), made);
    EXPECT_TRUE(gui->messages.empty());
}

TEST_F(SdkGuiManagerTest, RemovedAndClearedAnimatorsFallSilent) {
    auto const removed = manager->addInfoWindowAnimator("a", dropEffect());
    auto const cleared = manager->addInfoWindowAnimator("b", dropEffect());
    gui->take();
    manager->removeInfoWindowAnimator("a");
    // A repeated removal is silent because the ID is no longer known, whereas a repeated clear is
    // sent again, as with the GUI layers.
    manager->removeInfoWindowAnimator("a");
    manager->clearAllInfoWindowAnimators();
    manager->clearAllInfoWindowAnimators();
    EXPECT_EQ(gui->take(), (Messages{guiMessage("removeInfoWindowAnimator", {"a", kGuiView}),
                                     guiMessage("clearAllInfoWindowAnimators", {kGuiView}),
                                     guiMessage("clearAllInfoWindowAnimators", {kGuiView})}))
        << "clearing with no animator still tells the engine";
    EXPECT_EQ(manager->getInfoWindowAnimator("b"), nullptr);

    auto const window = InfoWindow::create("w");
    // Both ways of leaving the manager must have the same result. The host may still hold the
    // animator, so its methods have to remain callable after it has lost its view.
    for (auto const& animator : {removed, cleared}) {
        animator->start();
        animator->stop();
        animator->addInfoWindow(window);
        animator->addInfoWindows({window});
        animator->clearAllInfoWindows();
        // The answer is false without a question to the bridge; the empty record after the loop
        // covers this call as well.
        EXPECT_FALSE(animator->isStart());
        EXPECT_EQ(animator->view(), nullptr);
    }
    EXPECT_TRUE(gui->messages.empty());
}

TEST_F(SdkGuiManagerTest, DisposeDetachesEveryGuiAndLeavesNoLayers) {
    // The binding holds shared pointers, so the three objects outlive the dispose and can be
    // examined afterwards.
    auto const [sprite, window, animator] = populate();

    manager->dispose();
    EXPECT_EQ(manager->spriteGuiLayer(), nullptr);
    EXPECT_EQ(manager->infoWindowLayer(), nullptr);
    EXPECT_EQ(manager->getGui("sg_s"), nullptr);
    EXPECT_EQ(manager->getInfoWindowAnimator("drop"), nullptr);
    EXPECT_FALSE(sprite->isShow());
    EXPECT_FALSE(window->isShow());
    // From here on the calls go to disposed objects. They must neither fail nor send anything,
    // including the engine clear that a live manager sends even when it has no animators.
    sprite->show();
    window->showWithAutoMove([] {});
    manager->showCompass();
    manager->clearAllInfoWindowAnimators();
    // A disposed manager still hands out an animator for a drop effect, but one without a view, so
    // it has nothing to send its calls to.
    EXPECT_EQ(manager->addInfoWindowAnimator("later", dropEffect())->view(), nullptr);
    EXPECT_TRUE(gui->messages.empty());
    // The layers' old handles still hold the GUIs' layer objects, now empty.
    EXPECT_TRUE(sprites->getAllSpriteGuis().empty());
    EXPECT_TRUE(windows->getAllInfoWindows().empty());
    // The animator keeps its view, as an animator the host still holds.
    EXPECT_EQ(animator->view(), map);
}

// These cases need an engine that is set up differently before the map exists, so they build their
// own instead of using the fixture. The rule under test is that tables keep working without a
// bridge or a view, while attachment and messages fall away.
TEST(SdkGuiManagerAloneTest, WithoutABridgeOrAViewOnlyTheTablesChange) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "bridge refused" : "bridge of another kind");
        auto const engine = std::make_shared<doubles::RecordingMapEngine>();
        (refused ? engine->refused : engine->missing) = MapGuiManagerProtocol::kName;
        auto const map = VarmoMap::create(kGuiView, platform::Rect{{0, 0}, {10, 10}}, engine);
        auto const manager = map->getGuiManager();
        auto const sprite = SpriteGui::create("s");
        manager->spriteGuiLayer()->addSpriteGui(sprite);
        // Stored and attached are separate states: the layer finds the sprite by name, but the
        // sprite has no bridge to talk to. Visibility then reads false, as there is no engine to
        // ask.
        EXPECT_TRUE(manager->spriteGuiLayer()->isSpriteGuiExist("s"));
        EXPECT_FALSE(sprite->attached());
        EXPECT_FALSE(manager->spriteGuiLayer()->visible());
        auto const animator = manager->addInfoWindowAnimator("drop", dropEffect());
        // The host gets a usable object even here, so it needs no special case; starting it simply
        // has no effect.
        ASSERT_NE(animator, nullptr);
        animator->start();
        EXPECT_FALSE(animator->isStart());
        map->showCompass();
        EXPECT_TRUE(engine->gui->messages.empty());
    }

    // A manager whose view is gone.
    auto const engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<GuiManager> orphan;
    {
        auto const map = VarmoMap::create(kGuiView, platform::Rect{{0, 0}, {10, 10}}, engine);
        // This manager is created beside the one the map owns, so the map does not dispose it on
        // the way out. It does not keep the map alive either: after the block it still has its
        // layers but no view.
        orphan = GuiManager::create(map, *engine);
    }
    auto const window = InfoWindow::create("w");
    orphan->infoWindowLayer()->addInfoWindow(window);
    EXPECT_TRUE(orphan->infoWindowLayer()->isInfoWindowExist("w"));
    EXPECT_FALSE(window->attached());
    EXPECT_FALSE(orphan->infoWindowLayer()->visible());
    // A clear normally reaches the engine even for an empty layer; without a view this one stays
    // silent as well.
    orphan->infoWindowLayer()->clear();
    orphan->setScaleBarAutoDisappear(true);
    EXPECT_NE(orphan->addInfoWindowAnimator("drop", dropEffect()), nullptr);
    EXPECT_TRUE(engine->gui->messages.empty());
}

// --- Animators ----------------------------------------------------------------

TEST_F(SdkInfoWindowAnimatorTest, WindowsTravelByNameInOrderWhereverTheyAre) {
    // The animator passes on window names and does not check them against the layer, so "loose",
    // which was never added to one, travels like the others.
    auto const animator = manager->addInfoWindowAnimator("drop", dropEffect());
    auto const inLayer = InfoWindow::create("in");
    windows->addInfoWindow(inLayer);
    gui->take();
    // An empty list is still sent, as "[]".
    animator->addInfoWindows({});
    animator->addInfoWindow(InfoWindow::create("loose"));
    // The null entry is left out and the rest keep their order, giving "[b,in]".
    animator->addInfoWindows({InfoWindow::create("b"), nullptr, inLayer});
    // A single null window sends no message at all, unlike the empty list above.
    animator->addInfoWindow(nullptr);
    animator->clearAllInfoWindows();
    animator->stop();
    // The running state is the bridge's answer and is not tracked by the animator: it reads true
    // here although the last call was a stop and start was never called.
    gui->isStartAnswer = true;
    EXPECT_TRUE(animator->isStart());
    EXPECT_EQ(gui->take(), (Messages{guiMessage("addInfoWindows", {"[]", "drop", kGuiView}),
                                     guiMessage("addInfoWindows", {"[loose]", "drop", kGuiView}),
                                     guiMessage("addInfoWindows", {"[b,in]", "drop", kGuiView}),
                                     guiMessage("clearAllInfoWindowsInAnimator", {"drop", kGuiView}),
                                     guiMessage("stopAnimator", {"drop", kGuiView}),
                                     guiMessage("getIsStartAnimator", {"drop", kGuiView})}));
}

// The completion given to the engine at the start does not copy the callback. It reaches the
// animator when the stop is reported and uses whatever callback is set by then, provided the
// animator still exists.
TEST_F(SdkInfoWindowAnimatorTest, TheStopCallsTheCallbackInForceUnlessTheAnimatorIsGone) {
    Lines calls;
    auto animator = manager->addInfoWindowAnimator("drop", dropEffect());
    animator->setStopCallback([&](std::shared_ptr<Animator> const&) { calls.push_back("before start"); });
    animator->start();
    // The trailing "callback" in the message shows that a completion was passed along with the
    // start.
    EXPECT_EQ(gui->messages.back(), guiMessage("startAnimator", {"drop", kGuiView, "callback"}));
    animator->setStopCallback([&](std::shared_ptr<Animator> const& stopped) {
        calls.push_back("after start " + stopped->animatorID());
    });
    ASSERT_EQ(gui->completions.size(), 1u);
    // Running the stored completion plays the part of the engine reporting the stop. The callback
    // set after the start is called, and the earlier one is not.
    gui->completions[0]();
    EXPECT_EQ(calls, (Lines{"after start drop"}));

    animator->setStopCallback({});
    // The same completion is run again, now with an empty callback, which must be tested before it
    // is called.
    gui->completions[0]();
    EXPECT_EQ(calls.size(), 1u) << "no callback, nothing called";

    // Released before the engine reports the stop: the manager and the host
    // let go of it.
    animator->setStopCallback([&](std::shared_ptr<Animator> const&) { calls.push_back("released"); });
    // A second start adds a second completion, which is why the last one in the list is run below.
    animator->start();
    std::weak_ptr<InfoWindowAnimator> const weak = animator;
    // Two owners have to let go: this handle and the manager's table. Once both have, the weak
    // pointer is expired although the bridge still keeps the completion.
    animator.reset();
    manager->removeInfoWindowAnimator("drop");
    EXPECT_TRUE(weak.expired()) << "the engine's completion does not hold it";
    gui->completions.back()();
    EXPECT_EQ(calls.size(), 1u);
}

// --- Map view -------------------------------------------------------------------

TEST_F(SdkGuiMapViewTest, TheCompassIsShownAndHiddenOnlyOnAChange) {
    // The compass counts as hidden at the start, so this first hide sends nothing. Of the six
    // calls, the three that change the state are sent: show, hide, show.
    map->hideCompass();
    map->showCompass();
    map->showCompass();
    map->hideCompass();
    map->hideCompass();
    map->showCompass();
    EXPECT_EQ(gui->messages, (Messages{guiMessage("showCompass", {kGuiView}), guiMessage("hideCompass", {kGuiView}),
                                       guiMessage("showCompass", {kGuiView})}));
}

TEST_F(SdkGuiMapViewTest, SystemGuiSettingsReachTheBridgeUnchanged) {
    // Neither value is a named alignment. 2^32 + 1 would arrive as 1 if it were cut to 32 bits, so
    // seeing 4294967297 in the message shows that the full width is carried.
    GuiAlignment const odd{VerticalAlign{(std::int64_t{1} << 32) + 1}, HorizontalAlign{-2}};
    map->showScaleBar();
    // Unlike the compass, the scale bar has no check for a change: both show calls are sent.
    map->showScaleBar();
    map->hideScaleBar();
    map->setScaleBarPosition({VerticalAlign::Bottom, HorizontalAlign::Left}, {10.5, -3});
    map->setCompassPosition({VerticalAlign::Top, HorizontalAlign::Right}, {10, 10});
    map->setLogoPosition(odd, {0, 1e9});
    map->setScaleBarAutoDisappear(false);
    map->setScaleBarFadeInOutOption({200, 300, 0});
    // The largest 32-bit value must arrive as 4294967295; passing through a signed type would turn
    // it into -1.
    map->setScaleBarFadeInOutOption({UINT32_MAX, 0, 7});
    EXPECT_EQ(gui->messages,
              (Messages{guiMessage("showScaleBar", {kGuiView}), guiMessage("showScaleBar", {kGuiView}),
                        guiMessage("hideScaleBar", {kGuiView}),
                        guiMessage("setScaleBarPosition", {"align(2,0)", "(10.5,-3)", kGuiView}),
                        guiMessage("setCompassPosition", {"align(0,2)", "(10,10)", kGuiView}),
                        guiMessage("setLogoPosition", {"align(4294967297,-2)", "(0,1e+09)", kGuiView}),
                        guiMessage("setScaleBarAutoDisappear", {"false", kGuiView}),
                        guiMessage("setScaleBarFadeInOutOptions", {"fade(200,300,0)", kGuiView}),
                        guiMessage("setScaleBarFadeInOutOptions", {"fade(4294967295,0,7)", kGuiView})}));
}

// Records the map delegate's GUI-related calls.
class CompassDelegate : public VarmoMapEventDelegate {
public:
    // The delegate writes into the caller's list by reference, so that list has to outlive it.
    explicit CompassDelegate(Lines& into) : lines_(into) {}
    void compassDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& map) override {
        // The wording differs from that of the GUI handlers and delegate, so a call that reaches
        // the wrong receiver shows up in the comparison.
        lines_.push_back(map->viewName() + " map delegate compass");
    }

private:
    Lines& lines_;
};

TEST_F(SdkGuiMapViewTest, GuiEventsReachTheNamedGuiAndNeverTheMapsDelegate) {
    Lines& lines = target->lines;
    // The map's delegate writes into the same list as the GUIs' receivers. An event that also
    // reached it would add a line and fail the row.
    auto const mapDelegate = std::make_shared<CompassDelegate>(lines);
    map->setEventDelegate(mapDelegate);
    auto const sprite = SpriteGui::create("x");
    auto const window = InfoWindow::create("x");
    sprites->addSpriteGui(sprite);
    windows->addInfoWindow(window);
    auto const delegate = std::make_shared<TapOnlyDelegate>(lines);
    // The casts give the two pointers the common base type that the braced list needs. Both GUIs
    // share one delegate and one name, so the events are told apart by prefix and kind.
    for (GuiBase* each : {static_cast<GuiBase*>(sprite.get()), static_cast<GuiBase*>(window.get())}) {
        recordEvents(*each);
        each->setDelegate(delegate);
    }

    // For a tap the handler runs before the delegate. Animation and move events show the handler's
    // line alone. The compass has a reserved ID that leads to the map's delegate, and an ID that
    // matches no GUI, including a bare "x" without a prefix, is dropped.
    struct Case {
        char const* name;
        std::function<void()> deliver;
        Lines expected;
    } const cases[] = {
        {"tap on a sprite GUI", [&] { map->onGuiClicked("sg_x", std::string("ok")); },
         {"x handler tap ok", "x delegate tap ok"}},
        {"animation of a window", [&] { map->onGui("iw_x", std::string("dots"), AnimationState::Resume); },
         {"x handler animation dots 3"}},
        {"move end of a window", [&] { map->onGuiMoveEvent("iw_x", MapPoint::create(1, 2)); },
         {"x handler move point(1,2)"}},
        {"the compass", [&] { map->onGuiClicked("system_compass", std::nullopt); }, {"map-7 map delegate compass"}},
        {"unknown tap", [&] { map->onGuiClicked("sg_y", std::nullopt); }, {}},
        {"unknown animation", [&] { map->onGui("x", std::nullopt, AnimationState::Start); }, {}},
        {"unknown move", [&] { map->onGuiMoveEvent("iw_y", MapPoint::create(1, 2)); }, {}},
    };
    for (auto const& c : cases) {
        // The receivers hold a reference to this list, so it is emptied in place for each row.
        lines.clear();
        c.deliver();
        EXPECT_EQ(lines, c.expected) << c.name;
    }
}

TEST_F(SdkGuiMapViewTest, DroppingTheViewDisposesItsGuiManagerWithoutAMessage) {
    auto const [sprite, window, animator] = populate();

    // This releases the last strong reference to the view, although the fixture still holds the
    // manager and the test an animator. Neither of them may own the view, or it would live on and
    // the manager would not be disposed.
    map.reset();
    EXPECT_TRUE(gui->messages.empty());
    EXPECT_EQ(manager->spriteGuiLayer(), nullptr);
    EXPECT_EQ(manager->infoWindowLayer(), nullptr);
    EXPECT_FALSE(sprite->isShow());
    EXPECT_FALSE(window->isShow());
    sprite->show();
    window->showWithAutoMove([] {});
    // With the view gone, the animator has nothing to start on, and asking whether it runs gives
    // false without a message.
    animator->start();
    EXPECT_FALSE(animator->isStart());
    EXPECT_TRUE(gui->messages.empty());
}

TEST_F(SdkGuiMapViewTest, DroppedReferencesFreeComponentsGuisLayersAndAnimators) {
    // Weak pointers to void can watch objects of unrelated types in one list without keeping them
    // alive.
    std::vector<std::weak_ptr<void>> held;
    {
        auto const sprite = SpriteGui::create("s");
        auto const window = InfoWindow::create("w");
        auto const layout = GuiLayout::create("l");
        auto const spinner = GuiAnimatedImage::create("spin");
        layout->addChild(spinner);
        sprite->addChild(layout);
        auto const body = GuiImage::create("body");
        body->setChild(GuiText::create("t"));
        window->setBody(body);
        window->setTail(GuiButton::create("tail"));
        window->setPosition(MapPoint::create(1, 2));
        sprites->addSpriteGui(sprite);
        windows->addInfoWindow(window);
        // Handlers whose target is the GUI itself, and delegates.
        auto const delegate = std::make_shared<TapOnlyDelegate>(target->lines);
        sprite->setDelegate(delegate);
        // The handler's target is the sprite that stores the handler, and the handle is kept by
        // the fixture beyond this block. A strong reference in either place would keep the sprite
        // alive.
        handles.push_back(sprite->addTapEventHandler<SpriteGui>(sprite, [](SpriteGui&, auto const&) {}));
        handles.push_back(window->addMoveEndEventHandler<InfoWindow>(window, [](InfoWindow&, auto const&) {}));
        auto const animator = manager->addInfoWindowAnimator("drop", dropEffect());
        animator->setStopCallback([](std::shared_ptr<Animator> const&) {});
        // The window now belongs to a layer and has been passed to an animator as well; neither
        // link may hold it once the owners are gone.
        animator->addInfoWindow(window);
        animator->start();
        spinner->start();
        // The list is filled while the objects are still alive. It covers the GUI trees, the
        // animator, the manager with its layers, the map and the delegate.
        held = {sprite, window, layout, spinner, body, animator, manager, sprites, windows, map, delegate};
    }
    // These are the fixture's own references. They have to go before the check, since each would
    // keep its object alive for a legitimate reason.
    sprites.reset();
    windows.reset();
    manager.reset();
    map.reset();
    // The bridge's completion of the started animator holds it weakly.
    ASSERT_EQ(gui->completions.size(), 1u);
    // The number in a failure is the position in the list above: 0 is the sprite, 5 the animator,
    // 9 the map and 10 the delegate.
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(held[i].expired()) << "object " << i;
    }
}

}  // namespace
}  // namespace varmo::sdk::gui_tests
