// Buttons driven by touch-interaction events on their GUI's layer, as the
// interaction manager sends them, and once through the real manager; time
// from the manual clock, the held pressed look ended by the test engine's
// update event.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/ComponentScene.h"
#include "support/LogCapture.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/gui/component/Button.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/base/time/Clock.h"

namespace varmo::test::gui {
namespace {

using app::api::gui::component::Button;
using app::api::gui::component::ButtonState;
using ButtonClock = base::time::ManualClock;
using Margin = base::toolkit::MarginT<float>;
using Rectangle = base::toolkit::RectangleT<int>;
using namespace std::chrono_literals;

constexpr std::uint32_t kPress = 13;
constexpr std::uint32_t kEnd = 14;
constexpr std::uint32_t kCancel = 15;
constexpr std::uint32_t kDrag = 16;

// The concrete GUI shows and hides its buttons; the test does it here.
class ShownButton : public Button {
public:
    using Button::Button;
    using Button::_doHide;
    using Button::_doShow;
};

// A nine-patch button of 40 x 40 pixels at (80, 80) and a plain bitmap
// beside it, under the manual clock; the events the button dispatches are
// recorded as (type, component id).
struct ButtonRig {
    ButtonRig() { ButtonClock::install(); }
    ~ButtonRig() { ButtonClock::uninstall(); }

    bool start(std::string& why) {
        if (!scene.start(why)) {
            return false;
        }
        gui = scene.show([&](TestGui& g) {
            button = std::make_shared<ShownButton>(&g, "ok", 1);
            button->setImage(solid(40, 40, 0xFF0000FFu));
            g.addRootComponent(button);
            other = g.addBitmap("other", solid(40, 40, 0x00FF00FFu));
            other->setStartPoint({60, 0});
        });
        gui->setViewPosition({80.0f, 80.0f});
        gui->invalidate();
        auto record = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) {
                auto const& record = static_cast<app::event::GuiApplicationEvent const&>(event);
                events.emplace_back(event.type, record.getGuiComponentId());
            });
        for (unsigned int type = 0; type <= 3; ++type) {
            button->addEventListener(type, record);
        }
        // The interval stopwatch must read more than 0 for a press.
        ButtonClock::advance(1ms);
        return true;
    }
    void touchButton(std::uint32_t action) { scene.touch(action, button->getChunk()); }
    void touchOther(std::uint32_t action) { scene.touch(action, other->getChunk()); }
    void frameAfter(std::chrono::milliseconds step) {
        ButtonClock::advance(step);
        scene.engine->runFrame();
    }
    std::vector<unsigned int> types() const {
        std::vector<unsigned int> out;
        for (auto const& [type, id] : events) {
            out.push_back(type);
        }
        return out;
    }

    ComponentScene scene;
    std::shared_ptr<TestGui> gui;
    std::shared_ptr<ShownButton> button;
    std::shared_ptr<Bitmap> other;
    std::vector<std::pair<unsigned int, std::string>> events;
};

TEST(ButtonTest, PressAndReleaseClickOnceAndTheLookReturns) {
    ButtonRig b;
    VARMO_APP_START_RIG(b);
    ASSERT_TRUE(b.button->isPickListening());
    b.touchButton(kPress);
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Pressed);
    b.touchButton(kEnd);
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[0], std::make_pair(2u, std::string("ok")));
    EXPECT_EQ(b.events[1], std::make_pair(0u, std::string("ok")));
    // The pressed look is held by the update tick for 1 ms.
    EXPECT_TRUE(b.button->isTickListening());
    EXPECT_EQ(b.scene.engine->updateListenerCount(), 1u);
    b.frameAfter(0ms);
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Pressed);
    b.frameAfter(1ms);
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Normal);
    EXPECT_EQ(b.scene.engine->updateListenerCount(), 0u);
}

TEST(ButtonTest, AReleaseOnAnotherComponentOrNothingDoesNotClick) {
    ButtonRig b;
    VARMO_APP_START_RIG(b);
    b.touchButton(kPress);
    b.touchOther(kEnd);
    b.touchButton(kEnd);
    b.touchButton(kPress);
    b.scene.touch(kEnd, nullptr);
    b.touchButton(kEnd);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 2}));
}

TEST(ButtonTest, PressesDuringTheHeldLookOrInTheClicksMillisecondAreIgnored) {
    ButtonRig b;
    VARMO_APP_START_RIG(b);
    b.button->setClickImageDuration(100);
    b.touchButton(kPress);
    b.touchButton(kEnd);
    b.frameAfter(10ms);
    b.touchButton(kPress);
    b.touchButton(kEnd);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 0}));
    b.frameAfter(100ms);
    ASSERT_EQ(b.button->getButtonState(), ButtonState::Normal);
    b.touchButton(kPress);
    b.touchButton(kEnd);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 0, 2, 0}));

    // A look of 0 ms ends at the next update, still in the click's
    // millisecond: a press then is ignored, one a millisecond later counts.
    b.button->setClickImageDuration(0);
    b.frameAfter(100ms);
    b.touchButton(kPress);
    b.touchButton(kEnd);
    b.frameAfter(0ms);
    ASSERT_EQ(b.button->getButtonState(), ButtonState::Normal);
    b.touchButton(kPress);
    b.touchButton(kEnd);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 0, 2, 0, 2, 0}));
    b.frameAfter(1ms);
    b.touchButton(kPress);
    b.touchButton(kEnd);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 0, 2, 0, 2, 0, 2, 0}));
}

TEST(ButtonTest, CancelShowHideAndDragChangeTheStateAsTheyShould) {
    ButtonRig b;
    VARMO_APP_START_RIG(b);
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Initial);
    b.button->_doShow();
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Normal);
    b.frameAfter(1ms);
    b.touchButton(kPress);
    b.touchButton(kCancel);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 1}));
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Normal);
    // The cancel ended the press: a release now clicks nothing.
    b.touchButton(kEnd);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 1}));

    b.touchButton(kPress);
    {
        LogCapture log;
        b.touchButton(kDrag);
        EXPECT_TRUE(log.contains("undefined button action type"));
    }
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Pressed);
    EXPECT_TRUE(b.button->isPressed());

    b.button->_doHide();
    EXPECT_EQ(b.button->getButtonState(), ButtonState::Disabled);
    EXPECT_FALSE(b.button->isPickListening());
    EXPECT_FALSE(b.button->isPressed());
}

TEST(ButtonTest, APickWhileHiddenOrDisabledStopsListening) {
    for (bool hideGui : {true, false}) {
        SCOPED_TRACE(hideGui ? "GUI hidden" : "button disabled");
        ButtonRig b;
        VARMO_APP_START_RIG(b);
        ASSERT_TRUE(b.button->isPickListening());
        if (hideGui) {
            b.gui->hide();
            b.touchButton(kPress);
        } else {
            b.button->setEnable(false);
        }
        EXPECT_FALSE(b.button->isPickListening());
        EXPECT_EQ(b.button->getButtonState(), ButtonState::Disabled);
        EXPECT_TRUE(b.events.empty());
    }
}

// The disable image is packed and drawn at its own size with the disable
// insets; with the images left to setImage the insets stay the normal ones.
TEST(ButtonTest, StateImagesAndInsets) {
    ButtonRig b;
    VARMO_APP_START_RIG(b);
    Margin const normal = b.button->getDrawnMargin();
    EXPECT_EQ(normal, Margin(13.0f, 13.0f, 13.0f, 13.0f));
    EXPECT_EQ(b.button->getClickImage(), b.button->getImage());
    EXPECT_EQ(b.button->getOnImage(), b.button->getImage());
    EXPECT_EQ(b.button->getOnClickImage(), b.button->getImage());
    EXPECT_EQ(b.button->getDisableImage(), b.button->getImage());
    b.button->setButtonState(ButtonState::Pressed);
    EXPECT_EQ(b.button->getDrawnMargin(), normal);
    b.button->setButtonState(ButtonState::Normal);

    b.button->setDisableImage(solid(24, 30, 0x0000FFFFu));
    b.button->setDisableImageStaticRectangle({5, 6, 7, 8});
    b.button->setButtonState(ButtonState::Disabled);
    EXPECT_EQ(b.button->getDrawnMargin(), Margin(5.0f, 7.0f, 6.0f, 8.0f));
    auto const& r = b.button->getPackedRect();
    EXPECT_EQ(r.width, 24);
    EXPECT_EQ(r.height, 30);
    auto const frame = b.scene.frame();
    EXPECT_EQ(gles::pixelAt(*frame, 100, 100), gles::rgba(0, 0, 255, 255));
    b.button->setButtonState(ButtonState::Normal);
    EXPECT_EQ(b.button->getDrawnMargin(), normal);
    EXPECT_EQ(b.button->getPackedRect().width, 40);
    EXPECT_EQ(gles::pixelAt(*b.scene.frame(), 100, 100), gles::rgba(255, 0, 0, 255));
}

// A tap through the real interaction manager: the picker finds the
// button's pick box on the drawn frame and the layer receives 13 and 14.
TEST(ButtonTest, ATapThroughTheInteractionManagerClicks) {
    ButtonRig b;
    VARMO_APP_START_RIG(b);
    b.scene.frame();
    auto manager = std::make_shared<app::api::TouchInteractionManager>(b.scene.engine.get(), b.scene.view);
    manager->initialize();
    manager->enable();
    manager->addInteractionLayer(kComponentLayer, app::api::InteractionOptions{false, true, true, true, false});
    app::input::touch::TouchPointMap points;
    auto point = std::make_shared<app::input::touch::TouchPoint>();
    point->id = 1;
    point->position = {100.0f, 100.0f};
    points[1] = point;
    manager->onTouchEvent(app::input::touch::TouchEventPhase::Began, 1, points);
    manager->onTouchEvent(app::input::touch::TouchEventPhase::Ended, 1, points);
    EXPECT_EQ(b.types(), (std::vector<unsigned int>{2, 0}));
    manager->release();
}

}  // namespace
}  // namespace varmo::test::gui
