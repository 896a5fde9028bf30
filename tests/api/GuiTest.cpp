// Sprite GUIs and information windows over a real map view's GUI layers and
// a recording GUI bridge: attachment, the bridge calls of each operation,
// positions, the camera completion of showWithAutoMove, events and the
// animated image's play controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/GuiMapFixture.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"

namespace varmo::sdk::gui_tests {
namespace {

class SdkGuiTest : public GuiMapTest {
protected:
    // A sprite GUI and a window of one name, each added to its layer or not.
    struct Pair {
        std::shared_ptr<SpriteGui> sprite;
        std::shared_ptr<InfoWindow> window;
    };
    // Both GUIs share one name, so the messages of a pair differ by their kind alone. With `add`
    // true each layer sends a create message, sprite first, which tests usually drop with take()
    // before they look at anything else.
    Pair make(std::string const& name, bool add) {
        Pair pair{SpriteGui::create(name), InfoWindow::create(name)};
        if (add) {
            sprites->addSpriteGui(pair.sprite);
            windows->addInfoWindow(pair.window);
        }
        return pair;
    }
};

TEST_F(SdkGuiTest, OnlyAnAddedGuiTalksToTheBridgeAndEachUpdateRecreatesIt) {
    auto const [sprite, window] = make("p", false);
    // The casts give the list one element type, so the same calls run through the base class for
    // both kinds.
    for (GuiBase* each : {static_cast<GuiBase*>(sprite.get()), static_cast<GuiBase*>(window.get())}) {
        each->show();
        each->hide();
        each->updateGui();
        // Sent nowhere now, but the sprite must still report 4 at the end of the test.
        each->setZOrder(4);
        EXPECT_FALSE(each->isShow());
    }
    sprite->setPosition({1, 2});
    window->setPosition(MapPoint::create(1, 2));
    window->moveAt(MapPoint::create(3, 4), 100);
    window->showWithAutoMove([] {});
    EXPECT_TRUE(gui->messages.empty()) << "detached: nothing is sent, not even the getters";

    // The add creates the GUI (the bridge shows it); a show given before is
    // not remembered.
    sprites->addSpriteGui(sprite);
    windows->addInfoWindow(window);
    // Messages that carry a GUI show it with its kind, as in "sprite:p", while those that address
    // an existing one pass the bare name "p".
    EXPECT_EQ(gui->take(), (Messages{guiMessage("createSpriteGui", {"sprite:p", kGuiView}),
                                     guiMessage("createInfoWindow", {"window:p", kGuiView})}));
    sprite->hide();
    sprite->updateGui();
    sprite->show();
    window->hide();
    window->updateGui();
    window->show();
    // The two flags of showInfoWindow are false for a plain show. showWithAutoMove turns the first
    // to true, and the second as well when it is given a callback.
    EXPECT_EQ(gui->messages, (Messages{guiMessage("hideSpriteGui", {"p", kGuiView}),
                                       guiMessage("updateSpriteGui", {"sprite:p", kGuiView}),
                                       guiMessage("showSpriteGui", {"p", kGuiView}),
                                       guiMessage("hideInfoWindow", {"p", kGuiView}),
                                       guiMessage("updateInfoWindow", {"window:p", kGuiView}),
                                       guiMessage("showInfoWindow", {"p", "false", "false", kGuiView})}));
    // The update carries the very object.
    EXPECT_EQ(gui->messages[1].objects.front(), sprite.get());
    // Index 4 is the window's update: three sprite messages come first, then the window's hide at
    // index 3.
    EXPECT_EQ(gui->messages[4].objects.front(), window.get());
    // The zOrder set while detached is kept and reaches the engine with the
    // create (the bridge reads it then).
    EXPECT_EQ(sprite->zOrder(), 4);
}

TEST_F(SdkGuiTest, AnUnchangedZOrderSendsNothingWhileThePlacementIsSentAgain) {
    auto const [sprite, window] = make("p", true);
    gui->take();
    // Zero is the order a new GUI starts with, so these calls change nothing and must stay silent.
    sprite->setZOrder(0);
    window->setZOrder(0);
    EXPECT_TRUE(gui->messages.empty());
    sprite->setZOrder(7);
    window->setZOrder(-3);
    // The sprite already stands at (0,0), yet both calls must send: placement setters do not
    // compare with the stored value as setZOrder does.
    sprite->setPosition({0, 0});
    sprite->setPosition({0, 0});
    // Also equal to the starting value; centre on both axes is rendered as align(1,1).
    sprite->setOrigin({VerticalAlign::Center, HorizontalAlign::Center});
    sprite->setOrientation(0);
    EXPECT_EQ(gui->messages, (Messages{guiMessage("setSpriteGuiZOrder", {"p", "7", kGuiView}),
                                       guiMessage("setInfoWindowZOrder", {"p", "-3", kGuiView}),
                                       guiMessage("setSpriteGuiPosition", {"p", "(0,0)", kGuiView}),
                                       guiMessage("setSpriteGuiPosition", {"p", "(0,0)", kGuiView}),
                                       guiMessage("setSpriteGuiOrigin", {"p", "align(1,1)", kGuiView}),
                                       guiMessage("setSpriteGuiOrientation", {"p", "0", kGuiView})}));
}

TEST_F(SdkGuiTest, IsShowAsksTheBridgeOnlyWhileAttached) {
    auto const [sprite, window] = make("p", true);
    gui->take();
    // Sets what the bridge replies, so a true result has to come from the bridge and not from a
    // flag kept in the GUI.
    gui->isShowAnswer = true;
    EXPECT_TRUE(sprite->isShow());
    EXPECT_TRUE(window->isShow());
    gui->isShowAnswer = false;
    EXPECT_FALSE(sprite->isShow());
    // One question for each isShow call, in call order: the answer is asked for anew every time,
    // which is how the sprite turns from true to false without a hide.
    EXPECT_EQ(gui->names(), (Lines{"getSpriteGuiIsShow", "getInfoWindowIsShow", "getSpriteGuiIsShow"}));

    sprites->removeSpriteGui(sprite);
    windows->removeInfoWindow(window);
    // With the bridge ready to say true, a false result can come only from the GUI being detached.
    gui->isShowAnswer = true;
    // Drops whatever the two removals sent, so the emptiness check below covers the isShow calls
    // alone.
    gui->take();
    EXPECT_FALSE(sprite->isShow());
    EXPECT_FALSE(window->isShow());
    EXPECT_TRUE(gui->messages.empty());
}

TEST_F(SdkGuiTest, ANewSpriteGuiHoldsAMainColumnFromTheBottomRightThatLookupsSkip) {
    auto const sprite = SpriteGui::create("p");
    EXPECT_EQ(sprite->name(), "p");
    EXPECT_EQ(sprite->origin(), (GuiAlignment{VerticalAlign::Center, HorizontalAlign::Center}));
    EXPECT_EQ(sprite->position(), (platform::Point{0, 0}));
    EXPECT_EQ(sprite->orientation(), 0.0);
    EXPECT_EQ(sprite->zOrder(), 0);
    EXPECT_EQ(sprite->delegate(), nullptr);
    auto const& main = sprite->main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->componentId(), "main");
    EXPECT_EQ(main->type(), GuiComponentType::VerticalLayout);
    EXPECT_EQ(main->origin(), (GuiAlignment{VerticalAlign::Bottom, HorizontalAlign::Right}));
    // The built-in column already belongs to the sprite, before any child or layer is involved.
    EXPECT_EQ(main->rootGui(), sprite);
    // The column exists under this id, but getChild leaves it out; the same lookup must succeed
    // further down, once a real child has the id.
    EXPECT_EQ(sprite->getChild("main"), nullptr);

    // The layout properties are the main layout's.
    sprite->setArrangement(LayoutArrangement::Horizontal);
    sprite->setShowSplitLine(true);
    sprite->setSplitLineWidth(5);
    sprite->setBgColor({0, 0, 1, 1});
    // Changing the arrangement shows up as a different component type on the main layout.
    EXPECT_EQ(main->type(), GuiComponentType::HorizontalLayout);
    EXPECT_TRUE(main->showSplitLine());
    EXPECT_EQ(main->splitLineWidth(), 5);
    EXPECT_EQ(main->bgColor(), (platform::Color{0, 0, 1, 1}));
    // Takes the column's own id on purpose: the lookup must return this child, so an id equal to
    // "main" is free for hosts to use.
    auto const child = GuiImage::create("main");
    sprite->addChild(child);
    EXPECT_EQ(sprite->getChild("main"), child);
    EXPECT_EQ(child->rootGui(), sprite);
}

TEST_F(SdkGuiTest, ABodyAndATailHangFromTheirBottomCentreAndJoinTheWindowsTree) {
    auto const window = InfoWindow::create("w");
    EXPECT_EQ(window->body(), nullptr);
    EXPECT_EQ(window->tail(), nullptr);
    EXPECT_EQ(window->rawPosition(), nullptr);
    EXPECT_EQ(window->bodyOffset(), (platform::Point{0, 0}));
    EXPECT_EQ(window->positionOffset(), (platform::Point{0, 0}));

    auto const body = GuiImage::create("body");
    // Both values differ from what setBody must leave behind, so the checks below prove that it
    // overwrites them.
    body->setOrigin({VerticalAlign::Top, HorizontalAlign::Right});
    body->setAlign({VerticalAlign::Bottom, HorizontalAlign::Right});
    auto const label = GuiText::create("label");
    // The label joins the body before the body joins the window, so setBody has to pass the root
    // down to descendants that are already there.
    body->setChild(label);
    window->setBody(body);
    EXPECT_EQ(body->origin(), (GuiAlignment{VerticalAlign::Bottom, HorizontalAlign::Center}));
    EXPECT_EQ(body->align(), GuiAlignment{});
    EXPECT_EQ(body->rootGui(), window);
    EXPECT_EQ(label->rootGui(), window);

    auto const tail = GuiButton::create("tail");
    // The same alignment as the body was given, but setTail must keep it; the origin alone is
    // forced to bottom centre.
    tail->setAlign({VerticalAlign::Bottom, HorizontalAlign::Right});
    auto const arrow = GuiImage::create("arrow");
    tail->setChild(arrow);
    window->setTail(tail);
    EXPECT_EQ(tail->origin(), (GuiAlignment{VerticalAlign::Bottom, HorizontalAlign::Center}));
    EXPECT_EQ(tail->align(), (GuiAlignment{VerticalAlign::Bottom, HorizontalAlign::Right})) << "only the body's";

    // Lookups go through the body's tree, then the tail's; never the images.
    EXPECT_EQ(window->getChild("label"), label);
    // The arrow hangs from the tail, so finding it shows that the search goes on after the body's
    // tree has no match.
    EXPECT_EQ(window->getChild("arrow"), arrow);
    EXPECT_EQ(window->getChild("body"), nullptr);
    EXPECT_EQ(window->getChild("tail"), nullptr);
}

// A sprite GUI's screen place and turn and a window's map position follow
// the map's rule: a value not finite, off the globe or past the engine's
// 32-bit milliseconds is refused with one warning; nothing is stored or sent.
TEST_F(SdkGuiTest, AValueTheEngineCannotUseIsRefusedAndNothingIsStoredOrSent) {
    auto const logger = std::make_shared<doubles::RecordingLogger>();
    // Registered before the first refused call, so that each warning lands in this recorder.
    PublicLogger::registerType(logger);
    auto const [sprite, window] = make("g", true);
    // Known good values, stored before the refusals; each case must leave exactly these behind.
    sprite->setPosition({1, 2});
    sprite->setOrientation(0.5);
    window->setPosition(MapPoint::create(10, 20));
    gui->take();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // `warning` is the start of the expected text, not the whole of it. std::function lets lambdas
    // of different types share one list.
    struct Case {
        char const* what;
        std::function<void()> call;
        std::string warning;
    };
    // The limits are crossed narrowly where there is one: latitude -91 lies one degree past the
    // pole, and 0x1'0000'0000 is 4294967296, one more than the largest unsigned 32-bit value,
    // 4294967295.
    std::vector<Case> const cases = {
        {"sprite at NaN", [&] { sprite->setPosition({kNaN, 0}); }, "setPosition refused: position (nan, 0)"},
        {"sprite turned to infinity", [&] { sprite->setOrientation(kInf); },
         "setOrientation refused: orientation inf"},
        {"window off the globe", [&] { window->setPosition(MapPoint::create(0, -91)); },
         "setPosition refused: position (0, -91)"},
        {"window moved to NaN", [&] { window->moveAt(MapPoint::create(kNaN, 0), 100); },
         "moveAt refused: position (nan, 0)"},
        {"window moved over 2^32 ms", [&] { window->moveAt(MapPoint::create(3, 4), 0x1'0000'0000ULL); },
         "moveAt refused: duration 4294967296 ms"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the count of one below belongs to this call alone.
        logger->warnings.clear();
        c.call();
        ASSERT_EQ(logger->warnings.size(), 1u);
        // rfind with start 0 can match only at the beginning, so this is a prefix test that lets
        // the logger's text go on after it.
        EXPECT_EQ(logger->warnings[0].rfind(c.warning, 0), 0u) << logger->warnings[0];
        EXPECT_TRUE(gui->take().empty());
        EXPECT_EQ(sprite->position(), (platform::Point{1, 2}));
        EXPECT_EQ(sprite->orientation(), 0.5);
        // Checked after the moveAt cases too: a refused move must not touch the stored point
        // either.
        EXPECT_EQ(doubles::label_render::render(window->rawPosition()), "point(10,20)");
    }
}

TEST_F(SdkGuiTest, AWindowKeepsItsOwnPositionUntilItReadsTheEnginesBack) {
    auto const window = InfoWindow::create("w");
    auto const hosts = MapPoint::create(10, 20);
    window->setPosition(hosts);
    // Null is ignored rather than clearing the position, so the point (10,20) must survive this
    // call.
    window->setPosition(nullptr);
    ASSERT_NE(window->rawPosition(), nullptr);
    EXPECT_NE(window->rawPosition(), hosts) << "a copy";
    // Changes the host's point after it was handed over; the window holds its own copy and must
    // still read (10,20).
    hosts->setWgsCoord({50, 60});
    EXPECT_EQ(doubles::label_render::render(window->rawPosition()), "point(10,20)");
    EXPECT_EQ(doubles::label_render::render(window->position()), "point(10,20)") << "detached: stored";
    EXPECT_TRUE(gui->messages.empty());

    windows->addInfoWindow(window);
    gui->take();
    window->setPosition(MapPoint::create(1, 2));
    ASSERT_EQ(gui->messages.size(), 1u);
    EXPECT_EQ(gui->messages[0], guiMessage("setInfoWindowPosition", {"w", "point(1,2)", kGuiView}));
    // Compares addresses: the message refers to the window's own point, not to the temporary
    // passed in.
    EXPECT_EQ(gui->messages[0].objects.front(), window->rawPosition().get()) << "the stored copy travels";

    window->moveAt(MapPoint::create(5, 6), 300);
    // A null target sends nothing, so the last message below is still the move to (5,6).
    window->moveAt(nullptr, 300);
    EXPECT_EQ(gui->messages.back(), guiMessage("moveInfoWindow", {"w", "point(5,6)", "300", kGuiView}));
    // moveAt sends its target without storing it, so the window keeps (1,2) until a position is
    // read back from the bridge.
    EXPECT_EQ(doubles::label_render::render(window->rawPosition()), "point(1,2)");

    // No answer keeps the stored point; an answer replaces it.
    gui->positionAnswer.reset();
    EXPECT_EQ(doubles::label_render::render(window->position()), "point(1,2)");
    // Plays the bridge reporting where the window has arrived. position() then returns (5,6) and
    // stores it, which is why rawPosition(), still (1,2) a moment ago, changes too.
    gui->positionAnswer = GeoCoordinate{5, 6};
    EXPECT_EQ(doubles::label_render::render(window->position()), "point(5,6)");
    EXPECT_EQ(doubles::label_render::render(window->rawPosition()), "point(5,6)");
    EXPECT_EQ(gui->names().back(), "getInfoWindowPosition");
}

TEST_F(SdkGuiTest, ShowWithAutoMoveQueuesItsCallbackOnlyBesideTheMessageThatReportsIt) {
    Lines ran;
    // Plays the engine's report that a camera movement has ended. Camera moves and windows hand
    // their callbacks to the same view, so a callback queued without a message would be run by a
    // report meant for another.
    auto const report = [&] { map->onCameraCallback(true); };
    auto const move = [] {
        return CameraUpdate::makeWithArea(AreaRect::create(MapPoint::create(1, 2), MapPoint::create(3, 4)), 9);
    };
    auto const window = InfoWindow::create("w");

    // Detached: nothing is sent and nothing queued, so the view's next
    // camera completion is the camera's own.
    window->showWithAutoMove([&] { ran.push_back("window"); });
    map->moveCamera(move(), [&] { ran.push_back("camera 1"); });
    report();
    // Had the detached window queued its callback, that one would have been waiting since before
    // the camera's, and "window" would turn up in the list.
    EXPECT_EQ(ran, (Lines{"camera 1"}));
    EXPECT_TRUE(gui->messages.empty());

    // Attached to a bridge that is gone: the same.
    {
        // The test's only pointer to this bridge ends with the block, which leaves the window
        // attached but with nothing to send to.
        auto const departed = std::make_shared<doubles::RecordingGuiManager>();
        // Calls attach directly, since adding through the layer would connect the window to the
        // fixture's living bridge.
        window->attach(map, kGuiView, departed);
    }
    window->showWithAutoMove([&] { ran.push_back("window"); });
    map->moveCamera(move(), [&] { ran.push_back("camera 2"); });
    report();
    EXPECT_EQ(ran, (Lines{"camera 1", "camera 2"}));
    // Undoes the manual attach, so that the layer starts with a detached window.
    window->detach();

    // Added: the callback is queued and its report runs it, once.
    windows->addInfoWindow(window);
    gui->take();
    window->showWithAutoMove([&] { ran.push_back("window"); });
    // Shown without a callback, so the second flag is false and nothing is queued for this
    // message.
    window->showWithAutoMove();
    EXPECT_EQ(gui->messages, (Messages{guiMessage("showInfoWindow", {"w", "true", "true", kGuiView}),
                                       guiMessage("showInfoWindow", {"w", "true", "false", kGuiView})}));
    report();
    // The queue is empty by now; a second report must not run the window's callback again.
    report();
    EXPECT_EQ(ran, (Lines{"camera 1", "camera 2", "window"}));
}

TEST_F(SdkGuiTest, HandlersRunBeforeADelegateThatHearsOnlyWhatItImplements) {
    auto const [sprite, window] = make("p", true);
    // The delegate writes to the same list as the handlers, so the order of the lines is the order
    // of the calls.
    Lines& lines = target->lines;
    auto const delegate = std::make_shared<TapOnlyDelegate>(lines);
    for (GuiBase* each : {static_cast<GuiBase*>(sprite.get()), static_cast<GuiBase*>(window.get())}) {
        SCOPED_TRACE(dynamic_cast<InfoWindow*>(each) ? "window" : "sprite");
        // The window's round starts empty, because its expected lines are the same as the
        // sprite's; both GUIs are named "p".
        lines.clear();
        recordEvents(*each);
        each->setDelegate(delegate);
        each->onGuiClicked(std::string("ok"));
        // A tap that hit no component still reaches handler and delegate, and is recorded as
        // "none".
        each->onGuiClicked(std::nullopt);
        each->onGuiAnimationStateChanged(std::string("spinner"), AnimationState::Pause);
        each->onGuiMoveEvent(MapPoint::create(3, 4));
        // Six lines: two taps with a handler and a delegate line each, then one handler line each
        // for the animation and the move, which this delegate does not implement.
        EXPECT_EQ(lines, (Lines{"p handler tap ok", "p delegate tap ok", "p handler tap none", "p delegate tap none",
                                "p handler animation spinner 2", "p handler move point(3,4)"}));
    }

    // The parameter carries the GUI itself; a disposed handler is gone.
    std::shared_ptr<GuiBase> carried;
    // The lambda refers to the local `carried`, so the handler has to be disposed before this test
    // ends.
    auto const probe = sprite->addTapEventHandler<GuiLines>(
        target, [&](GuiLines&, GuiInteractionEventParam const& p) { carried = p.gui; });
    sprite->onGuiClicked(std::nullopt);
    EXPECT_EQ(carried, sprite);
    probe->dispose();
    // Without this reset the earlier sprite would still be held, and the last check could not tell
    // whether the handler ran again.
    carried.reset();
    sprite->onGuiClicked(std::nullopt);
    EXPECT_EQ(carried, nullptr);
}

TEST_F(SdkGuiTest, AnimatedImagesPlayOnlyWhileTheirGuiIsInALayer) {
    auto const [sprite, window] = make("p", false);
    auto const spinner = GuiAnimatedImage::create("spin");
    auto const dots = GuiAnimatedImage::create("dots");
    sprite->addChild(spinner);
    auto const body = GuiImage::create("body");
    // Places the image one level deeper than the sprite's, so its controls must find the window
    // through the body.
    body->setChild(dots);
    window->setBody(body);
    // Belongs to no GUI, so its controls must stay silent throughout, even after both GUIs are
    // added.
    auto const loose = GuiAnimatedImage::create("loose");

    struct Control {
        char const* message;
        // A pointer to the method, so one table pairs each control with the message it must send.
        void (GuiAnimatedImage::*call)();
    } const controls[] = {
        {"startAnimationBitmap", &GuiAnimatedImage::start},
        {"stopAnimationBitmap", &GuiAnimatedImage::stop},
        {"resumeAnimationBitmap", &GuiAnimatedImage::resume},
        {"pauseAnimationBitmap", &GuiAnimatedImage::pause},
    };
    // Goes through the controls outside and the images inside; the expected list below follows the
    // same order.
    auto const playAll = [&] {
        for (auto const& control : controls) {
            for (auto const& image : {spinner, dots, loose}) {
                ((*image).*control.call)();
            }
        }
    };
    playAll();
    sprites->addSpriteGui(sprite);
    windows->addInfoWindow(window);
    EXPECT_EQ(gui->take(), (Messages{guiMessage("createSpriteGui", {"sprite:p", kGuiView}),
                                     guiMessage("createInfoWindow", {"window:p", kGuiView})}))
        << "controls before the add are not remembered";

    playAll();
    Messages expected;
    // Four controls on two attached images make eight messages, and `loose` adds none. The third
    // argument tells the owner's kind: 0 for the image in the sprite, 1 for the one in the window.
    for (auto const& control : controls) {
        expected.push_back(guiMessage(control.message, {"spin", "p", "0", kGuiView}));
        expected.push_back(guiMessage(control.message, {"dots", "p", "1", kGuiView}));
    }
    EXPECT_EQ(gui->take(), expected);

    sprites->removeSpriteGui(sprite);
    gui->take();
    // The image is still the sprite's child; removing the sprite from its layer is enough to
    // silence it.
    spinner->start();
    EXPECT_TRUE(gui->messages.empty());
}

}  // namespace
}  // namespace varmo::sdk::gui_tests
