/*
 * Tests a viewport's rectangle arithmetic, the touch manager's focus and tap events, and the
 * sender rules of three event records. The viewport tests need no view. The manager tests build a
 * view, attach a manager and then a recorder to it, and call the manager; the event comes back
 * through the view's listener into the recorder, whose vectors are then compared. Declaration
 * order matters there: the recorder is destroyed first and still needs the view to remove its
 * listener.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/app/event/RenderViewEvent.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/view/RenderViewTouchManager.h"
#include "varmo/view/event/FocusChangedEvent.h"
#include "varmo/view/event/RenderViewInteractionEvent.h"

namespace varmo::view {
namespace {

using graphics::view::IViewport;
using graphics::view::Viewport;
using Rectangle = base::toolkit::RectangleT<int>;
using Margin = base::toolkit::MarginT<int>;
using Point = IViewport::Point;
using Edges = IViewport::Edges;
using PointF = math::algebra::Vector2T<float, float>;

TEST(Viewport, StartsAsAUnitRectangleAndKeepsItsLocalTwin) {
    Viewport viewport;
    EXPECT_EQ(viewport.getRectangle(), Rectangle(0, 0, 1, 1));
    EXPECT_EQ(viewport.getLocalMarginedViewport(0), Rectangle(0, 0, 1, 1));
    viewport.setRectangle(Rectangle(50, 60, 300, 200));
    EXPECT_EQ(viewport.getRectangle(), Rectangle(50, 60, 300, 200));
    // The local twin has the same size with its origin moved to 0, 0, while the centre below stays
    // in outer coordinates: 50 + 300 / 2 = 200 and 60 + 200 / 2 = 160.
    EXPECT_EQ(viewport.getLocalMarginedViewport(0), Rectangle(0, 0, 300, 200));
    EXPECT_EQ(viewport.getCenter(), Point(200, 160));
}

TEST(Viewport, MarginsGrowTheLocalRectangle) {
    Viewport const viewport(Rectangle(50, 60, 300, 200));
    struct Case {
        Margin margin;
        Rectangle expected;
        Edges edges;
    };
    // Rectangles are x, y, width, height, and edges run top left, bottom left, bottom right, top
    // right. For the second case x = -10, y = -30, width = 300 + 10 + 20 = 330 and height = 200 +
    // 30 + 40 = 270, so the far corner is (320, 240).
    Case const cases[] = {
        {Margin(10), {-10, -10, 320, 220}, {Point(-10, -10), Point(-10, 210), Point(310, 210), Point(310, -10)}},
        // Left, right, top, bottom.
        {Margin(10, 20, 30, 40),
         {-10, -30, 330, 270},
         {Point(-10, -30), Point(-10, 240), Point(320, 240), Point(320, -30)}},
        // Negative margins shrink it.
        {Margin(-5), {5, 5, 290, 190}, {Point(5, 5), Point(5, 195), Point(295, 195), Point(295, 5)}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(viewport.getLocalMarginedViewport(c.margin), c.expected);
        EXPECT_EQ(viewport.getLocalMarginedViewportEdges(c.margin), c.edges);
        // A margin equal on all four sides must give the same result through the overload that
        // takes a single number.
        if (c.margin.left == c.margin.right && c.margin.left == c.margin.top && c.margin.left == c.margin.bottom) {
            EXPECT_EQ(viewport.getLocalMarginedViewport(c.margin.left), c.expected);
            EXPECT_EQ(viewport.getLocalMarginedViewportEdges(c.margin.left), c.edges);
        }
    }
}

// Records the events of a view with their records' fields.
class ViewEventRecorder {
public:
    ViewEventRecorder(IRenderView& view, std::uint32_t type) : _view(view), _type(type) {
        // The delegate captures this, so the recorder has to stay at one address while it is
        // registered. The same listener pointer is kept because the destructor passes it back to
        // unregister.
        _listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) { events.push_back(&event); copy(event); });
        _view.addEventListener(_type, _listener);
    }
    ~ViewEventRecorder() { _view.removeEventListener(_type, _listener); }

    // Borrowed pointers: the tests read through them after the manager's call has returned, so a
    // record must still be alive then.
    std::vector<base::event::Event const*> events;
    std::vector<PointF> points;
    std::vector<bool> focused;

private:
    // Values are copied during the callback, so later checks on them don't depend on what happens
    // to the record. The two casts are tried independently; a record matching both types would add
    // its point twice.
    void copy(base::event::Event const& event) {
        if (auto const* tap = dynamic_cast<event::RenderViewInteractionEvent const*>(&event)) {
            points.push_back(tap->getCenterPoint());
        }
        if (auto const* focus = dynamic_cast<event::FocusChangedEvent const*>(&event)) {
            points.push_back(focus->getCenterPoint());
            focused.push_back(focus->isFocused());
        }
    }

    IRenderView& _view;
    std::uint32_t _type;
    base::event::EventListenerPtr _listener;
};

TEST(RenderViewTouchManager, FocusIsRaisedOnlyWhenItChanges) {
    test::TestRenderView view;
    RenderViewTouchManager manager(&view);
    ViewEventRecorder focus(view, RenderViewFocusChanged);

    // A new manager is already unfocused, so this call changes nothing and must stay silent.
    manager.setFocus(false, PointF(1, 2));
    EXPECT_TRUE(focus.events.empty());
    EXPECT_FALSE(manager.isFocused());

    manager.setFocus(true, PointF(3, 4));
    // A different point alone is no change of focus: no second event comes, and the recorded point
    // stays (3, 4).
    manager.setFocus(true, PointF(5, 6));
    // Fatal on failure, because front() below needs an element.
    ASSERT_EQ(focus.events.size(), 1u);
    EXPECT_TRUE(manager.isFocused());
    EXPECT_EQ(focus.points, std::vector<PointF>{PointF(3, 4)});
    EXPECT_EQ(focus.focused, std::vector<bool>{true});
    auto const* record = dynamic_cast<event::FocusChangedEvent const*>(focus.events.front());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 9u);
    // The cast selects the view's IObject base, the pointer type in which the sender is compared.
    EXPECT_EQ(record->sender, static_cast<base::object::IObject*>(&view));
    EXPECT_EQ(record->getRenderView(), &view);

    manager.setFocus(false, PointF(7, 8));
    EXPECT_EQ(focus.events.size(), 2u);
    EXPECT_EQ(focus.focused, (std::vector<bool>{true, false}));
    EXPECT_FALSE(manager.isFocused());
}

TEST(RenderViewTouchManager, EveryTapIsRaisedWithItsPoint) {
    test::TestRenderView view;
    RenderViewTouchManager manager(&view);
    ViewEventRecorder taps(view, RenderViewTap);
    manager.sendTapEvent(PointF(10, 20));
    manager.sendTapEvent(PointF(10, 20));
    manager.sendTapEvent(PointF(30, 40));
    // Equal taps in a row are not merged, unlike repeated focus calls: three calls give three
    // points, in order.
    EXPECT_EQ(taps.points, (std::vector<PointF>{PointF(10, 20), PointF(10, 20), PointF(30, 40)}));
    auto const* record = dynamic_cast<event::RenderViewInteractionEvent const*>(taps.events.back());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 12u);
    EXPECT_EQ(record->sender, static_cast<base::object::IObject*>(&view));
    EXPECT_EQ(record->getRenderView(), &view);
}

TEST(ViewEventRecords, OnlyTheViewRecordsMakeTheViewTheirSender) {
    test::TestRenderView view;
    base::object::IObject* const viewObject = &view;

    event::RenderViewInteractionEvent tap;
    tap.setRenderView(&view);
    EXPECT_EQ(tap.sender, viewObject);
    EXPECT_EQ(tap.getCenterPoint(), PointF(0, 0));

    event::FocusChangedEvent focus;
    // The type is set by default construction, before a view is attached.
    EXPECT_EQ(focus.type, 9u);
    EXPECT_FALSE(focus.isFocused());
    focus.setRenderView(&view);
    EXPECT_EQ(focus.sender, viewObject);

    app::event::RenderViewEvent relay;
    EXPECT_EQ(relay.getRenderView(), nullptr);
    EXPECT_EQ(relay.getPoint(), PointF(0, 0));
    relay.setRenderView(&view);
    relay.setPoint(PointF(4, 5));
    EXPECT_EQ(relay.getRenderView(), &view);
    // Unlike the two records above, this one stores the view without becoming an event sent by it.
    EXPECT_EQ(relay.sender, nullptr);
    EXPECT_EQ(relay.getPoint(), PointF(4, 5));
}

}  // namespace
}  // namespace varmo::view
