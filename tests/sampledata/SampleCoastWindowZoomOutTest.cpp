// The sample coast over a local nginx over TLS, zoomed out the way a window
// host zooms it: the real engine on its own clock, its frames run by the
// container's frame timer on the host's loop as the demo runs them, the
// camera moved by the calls the demo's zoom keys make or by the pinch its
// window reports for Ctrl+wheel notches, with the memory and
// disk caches warm from earlier looks. Every frame drawn from the input to
// the settled map is read back. The picture is cut into 40x40 blocks: none
// may be one flat colour in a frame where it has content both in the frame
// before the input and in the settled frame, and in no frame may the labels
// of two levels be drawn over each other. Content that arrives between
// frames, from the caches or the network, lands wherever the host's pace
// puts it, so the property must hold at any pace.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastLabelSets.h"
#include "SampleCoastSite.h"
#include "SampleCoastSupport.h"
#include "support/ControllerHarness.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/time/Clock.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/HostInput.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast::window_zoom_out {
namespace {

// The demo's window: on a smaller screen every tile a zoom out leaves stays
// held, and what comes back from the caches at this size is never seen.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBlock = 40;
constexpr int kColumns = kWidth / kBlock;
constexpr int kRows = kHeight / kBlock;

// One flat colour (within 2 per channel) over the pixels of a rectangle
// that `skip` leaves: no line, edge or letter in them. No pixel left is flat;
// `left` counts them.
template <class Skip>
bool flatRect(image::ImageData const& frame, int x0, int y0, int x1, int y1, Skip const& skip,
              int* left = nullptr) {
    auto const* pixels = frame.getConstBuffer();
    int const stride = static_cast<int>(frame.getWidth()) * 4;
    unsigned char const* first = nullptr;
    if (left != nullptr)
        *left = 0;
    for (int y = y0; y < y1; ++y) {
        auto const* row = pixels + y * stride;
        for (int x = x0; x < x1; ++x) {
            if (skip(x, y))
                continue;
            if (left != nullptr)
                ++*left;
            if (first == nullptr) {
                first = row + x * 4;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(row[x * 4 + c]) - int(first[c])) > 2)
                    return false;
            }
        }
    }
    return true;
}

// Home: the demo's Home key, the start camera again (the square's centre at
// the first level looked at, north up and flat). PanUp: the demo's up arrow
// pressed four times 100 ms apart, as the wheel pans.
enum class Input { Key, ThreeKeys, CtrlWheelOut, Home, PanUp };

struct ZoomOut {
    char const* name;
    // The levels looked at before, in order; the last is where the input
    // starts.
    std::vector<int> looked;
    Input input;
    // Ctrl+wheel: the notches out.
    int notches = 0;
    // After the looks, the camera moves far off at the last level, to the
    // north-west of the data.
    bool farMove = false;
    // Labels drawn over bare ground do not make it map content: a block is
    // bare when the ground its labels leave is one flat colour, and at
    // least a quarter of it is left to tell. Where the map drawn is whole
    // but plain (few lines on open land), such a block with a label in it
    // reads as bare too: only a case where the labels come before the
    // ground asks it.
    bool labelsOnBare = false;
    // Degrees the camera tilts by after the looks and before the input.
    double tilt = 0.0;
};

// What one drawn frame showed.
struct Frame {
    std::shared_ptr<image::ImageData const> picture;
    std::vector<bool> flat;  // per block
    bool empty = false;      // one flat colour all over
    int overlaps = 0;
    std::string firstOverlap;
    double at = 0.0;  // ms since the input
    // Ground metres a pixel spans: the camera looks straight down at the
    // screen's centre, so this places each block on the ground.
    double metresPerPixel = 0.0;
    // Where labels are drawn, with a margin for their halos: a label is no
    // map content in a frame where it may stand elsewhere or fade.
    std::vector<PlacedBox> labels;
    // The ground each block's centre shows: on a tilted map no single
    // scale places a block on the settled screen.
    std::vector<view::IRenderView::Vector3> ground;

    bool underLabel(int x, int y) const {
        return std::any_of(labels.begin(), labels.end(), [&](PlacedBox const& b) {
            return x > b.minX - 4 && x < b.maxX + 4 && y > b.minY - 4 && y < b.maxY + 4;
        });
    }
    // Whether this frame draws map content (more than labels) on the ground
    // that block `b` of a frame of `metresPerPixel` showed; false where that
    // ground lies off this frame's screen.
    bool contentAt(int b, double otherMetresPerPixel) const {
        double const k = otherMetresPerPixel / metresPerPixel;
        double const cx = kWidth / 2.0, cy = kHeight / 2.0;
        double const x0 = cx + ((b % kColumns) * kBlock - cx) * k,
                     y0 = cy + ((b / kColumns) * kBlock - cy) * k;
        double const x1 = x0 + kBlock * k, y1 = y0 + kBlock * k;
        if (x0 < 0 || y0 < 0 || x1 > kWidth || y1 > kHeight)
            return false;
        // A few pixels in: two levels draw the edges of the data a few
        // pixels apart (levels 15 and 17 up to four).
        return !flatRect(*picture, int(std::lround(x0)) + 5, int(std::lround(y0)) + 5,
                         int(std::lround(x1)) - 5, int(std::lround(y1)) - 5,
                         [this](int x, int y) { return underLabel(x, y); });
    }
    // Whether this frame draws map content around where `view`, as it
    // stands now, shows `point` of the ground: a block's worth of pixels
    // centred there, false where that lies off the screen.
    bool contentOnGround(view::IRenderView const& view, view::IRenderView::Vector3 const& point) const {
        auto const at = view.project(point);
        int const x0 = int(std::lround(at.x)) - kBlock / 2 + 5, y0 = int(std::lround(at.y)) - kBlock / 2 + 5;
        int const x1 = x0 + kBlock - 10, y1 = y0 + kBlock - 10;
        if (x0 < 0 || y0 < 0 || x1 > kWidth || y1 > kHeight)
            return false;
        return !flatRect(*picture, x0, y0, x1, y1, [this](int x, int y) { return underLabel(x, y); });
    }
};

class SampleCoastWindowZoomOut : public ::testing::TestWithParam<ZoomOut> {
protected:
    void SetUp() override {
        ControllerHarness::Options options;
        options.site = coastSite(sampledata::kViewService);
        options.centre = squareCentre();
        options.defaultLevel = GetParam().looked.front();
        options.frame = {{0.0, 0.0}, {double(kWidth), double(kHeight)}};
        options.manualClock = false;
        options.loop = &loop;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        ASSERT_TRUE(harness.delegate().saw("addViewSucceeded")) << harness.delegate().calls.front();
        map = harness.map();
        ASSERT_NE(map, nullptr);
        view = harness.engine()->getRenderView(harness.viewName());
        ASSERT_NE(view, nullptr);
        labelSets = std::make_unique<LabelSets>(*view);
        idleHandle = map->addDrawnAndIdleEventHandler<int>(
            idleTarget, [this](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
        harness.readBackFrames(true);
    }

    void TearDown() override {
        if (idleHandle)
            idleHandle->dispose();
    }

    // One pass of the host's loop: the frame timer draws when a frame is
    // due. A frame drawn while recording is read back and looked at.
    void pump() {
        harness.pumpFrames(1);
        int const presented = harness.surface() != nullptr ? harness.surface()->presents : 0;
        if (presented == lastPresented)
            return;
        lastPresented = presented;
        if (recording)
            record();
    }

    // Passes until the map is drawn and idle after the input so far.
    bool settle() {
        int const before = idle;
        return harness.pumpUntil(
            [&] {
                pump();
                return idle > before;
            },
            std::chrono::minutes(2));
    }

    // Passes until `ms` of real time went by: the pace of a hand.
    void passFor(double ms) {
        auto const until = base::time::steadyNow() + std::chrono::microseconds(std::llround(ms * 1000));
        while (base::time::steadyNow() < until)
            pump();
    }

    // What the demo's minus key does.
    void minusKey() { map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() - 1, map)); }

    // What the demo's Home key does.
    void homeKey() {
        auto const [lon, lat] = squareCentre();
        map->moveCamera(sdk::CameraUpdate::makeWithTarget(sdk::MapPoint::create(lon, lat),
                                                          GetParam().looked.front(), 0.0, 0.0, map));
    }

    // What the demo's window reports for `steps` wheel steps `gap` ms apart
    // at the screen's centre: a gesture that begins with nothing moved,
    // moves as `step` says each time (given the seconds since the last), and
    // ends with its speed spent 150 ms after the last.
    template <class Step>
    void wheelGesture(platform::RecognizerKind kind, int steps, double gap, Step const& step) {
        platform::RecognizerEvent event;
        event.kind = kind;
        event.location = {kWidth / 2.0, kHeight / 2.0};
        event.state = platform::RecognizerState::Began;
        harness.container().recognizerEvent(event);
        event.state = platform::RecognizerState::Changed;
        for (int i = 0; i < steps; ++i) {
            if (i > 0)
                passFor(gap);
            step(event, i > 0 ? gap / 1000.0 : 1.0 / 120.0);
            harness.container().recognizerEvent(event);
        }
        passFor(150);
        event.state = platform::RecognizerState::Ended;
        event.velocity = {};
        harness.container().recognizerEvent(event);
    }

    // Notches of Ctrl+wheel 40 ms apart (positive: in), e^0.1 a notch.
    void ctrlWheel(int notches) {
        double const factor = std::exp(notches > 0 ? 0.1 : -0.1);
        wheelGesture(platform::RecognizerKind::Pinch, std::abs(notches), 40,
                     [factor](platform::RecognizerEvent& event, double interval) {
                         double const before = event.scale;
                         event.scale *= factor;
                         event.velocity = {(event.scale - before) / interval, 0.0};
                     });
    }

    // Presses of the up arrow 100 ms apart: two wheel steps of 40 points
    // each, the content moving down to show what lies ahead.
    void panUp(int presses) {
        wheelGesture(platform::RecognizerKind::Pan, presses, 100,
                     [](platform::RecognizerEvent& event, double interval) {
                         event.translation.y += 80.0;
                         event.velocity = {0.0, 80.0 / interval};
                     });
    }

    void record() {
        auto const picture = harness.lastFrame();
        if (!picture || int(picture->getWidth()) != kWidth || int(picture->getHeight()) != kHeight)
            return;
        Frame frame;
        frame.picture = picture;
        frame.at = std::chrono::duration<double, std::milli>(base::time::steadyNow() - inputAt).count();
        auto const none = [](int, int) { return false; };
        frame.overlaps = labelSets->overlaps(&frame.firstOverlap);
        frame.metresPerPixel = view->getDistancePerPixel();
        for (auto const& part : labelSets->drawn())
            frame.labels.push_back(part.box);
        frame.flat.resize(kColumns * kRows);
        frame.ground.resize(kColumns * kRows);
        bool const labelsOnBare = GetParam().labelsOnBare;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                int left = 0;
                frame.flat[r * kColumns + c] =
                    flatRect(
                        *picture, c * kBlock, r * kBlock, (c + 1) * kBlock, (r + 1) * kBlock,
                        [&](int x, int y) { return labelsOnBare && frame.underLabel(x, y); }, &left) &&
                    left * 4 >= kBlock * kBlock;
                frame.ground[r * kColumns + c] =
                    view->getViewPosition({(c + 0.5) * kBlock, (r + 0.5) * kBlock});
            }
        }
        frame.empty = flatRect(*picture, 0, 0, kWidth, kHeight, none);
        frames.push_back(std::move(frame));
    }

    std::string output(std::string const& what, std::size_t index) const {
        std::string name = GetParam().name;
        return writePicture(
            *frames[index].picture,
            std::string(VARMO_TEST_OUTPUT_DIR) + "/SampleCoastWindowZoomOut-" + name + "-" + what + ".png");
    }

    platform::MainLoop loop;
    ControllerHarness harness;
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<view::IRenderView> view;
    std::unique_ptr<LabelSets> labelSets;
    std::shared_ptr<int> idleTarget = std::make_shared<int>(0);
    std::shared_ptr<sdk::DisposableEventHandler> idleHandle;
    int idle = 0;
    int lastPresented = 0;
    bool recording = false;
    base::time::TimePoint inputAt{};
    std::vector<Frame> frames;
};

TEST_P(SampleCoastWindowZoomOut,
       NoFrameShowsBareBlocksWhereTheMapHadAndHasContentNorLabelsOfTwoLevelsOverEachOther) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto const& zoom = GetParam();
    ASSERT_TRUE(settle()) << "the map did not settle at level " << zoom.looked.front();
    // The earlier looks fill the caches: each level drawn whole.
    for (std::size_t i = 1; i < zoom.looked.size(); ++i) {
        map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(zoom.looked[i], map));
        ASSERT_TRUE(settle()) << "the map did not settle at level " << zoom.looked[i];
    }
    if (zoom.farMove) {
        // Towards the data's north-west corner, screens away at this level.
        auto const& set = builtSet();
        double const pi = std::acos(-1.0);
        double const x = set.boxMin.x + 0.2 * (set.boxMax.x - set.boxMin.x);
        double const y = set.boxMax.y - 0.2 * (set.boxMax.y - set.boxMin.y);
        double const lon = x / 6378137.0 * 180.0 / pi;
        double const lat = (2.0 * std::atan(std::exp(y / 6378137.0)) - pi / 2.0) * 180.0 / pi;
        map->moveCamera(sdk::CameraUpdate::makeWithTarget(sdk::MapPoint::create(lon, lat), zoom.looked.back(),
                                                          0.0, 0.0, map));
        ASSERT_TRUE(settle()) << "the map did not settle after the far move";
    }
    if (zoom.tilt != 0.0) {
        map->moveCamera(
            sdk::CameraUpdate::makeWithRotation(map->rotationAngle(), zoom.tilt * std::acos(-1.0) / 180.0, map));
        ASSERT_TRUE(settle()) << "the map did not settle tilted";
    }
    // The frame before the input: the last one drawn.
    record();
    ASSERT_FALSE(frames.empty());
    auto const before = frames.back();
    frames.clear();
    recording = true;
    double const startSpan = view->getDistancePerPixel();

    inputAt = base::time::steadyNow();
    switch (zoom.input) {
        case Input::Key:
            minusKey();
            break;
        case Input::ThreeKeys:
            minusKey();
            passFor(100);
            minusKey();
            passFor(200 -
                    std::chrono::duration<double, std::milli>(base::time::steadyNow() - inputAt).count());
            minusKey();
            break;
        case Input::CtrlWheelOut:
            ctrlWheel(-zoom.notches);
            break;
        case Input::Home:
            homeKey();
            break;
        case Input::PanUp:
            panUp(4);
            break;
    }
    ASSERT_TRUE(settle()) << "the map did not settle after the input";
    ASSERT_FALSE(frames.empty());
    if (zoom.input != Input::Home && zoom.input != Input::PanUp) {
        EXPECT_GT(view->getDistancePerPixel(), startSpan * 1.25) << "the input zoomed out too little";
    }
    auto const& settled = frames.back();

    // Blocks of the screen with map content before the input and once
    // settled. What the user looked at is the screen: the ground a wider
    // view newly shows counts where the frame before showed the map.
    int contentCount = 0;
    for (int b = 0; b < kColumns * kRows; ++b)
        contentCount +=
            settled.contentAt(b, settled.metresPerPixel) && before.contentAt(b, before.metresPerPixel);
    // The three presses end a level or two out, as the host's pace has
    // them read the level; a level-12 screen shows the coast in a few blocks.
    ASSERT_GE(contentCount, 8) << "too little drawn before and after: "
                               << output("settled", frames.size() - 1);

    int bareFrames = 0, overlapFrames = 0, emptyFrames = 0;
    // Per block, the frames in a row it has been bare in so far.
    std::vector<int> bareRun(kColumns * kRows, 0);
    int longestRun = 0;
    double worst = 0.0;
    std::string firstBare, firstOverlap, bareList;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        auto const& frame = frames[f];
        emptyFrames += frame.empty ? 1 : 0;
        // A flat block where the frame before showed the map, on ground
        // the settled map draws: while the camera still moves, that ground
        // lies elsewhere on the settled screen.
        int bare = 0, firstBlock = -1;
        for (int b = 0; b < kColumns * kRows; ++b) {
            bool const settledHasContent = zoom.tilt != 0.0 ? settled.contentOnGround(*view, frame.ground[b])
                                                            : settled.contentAt(b, frame.metresPerPixel);
            bool const isBare = frame.flat[b] && before.contentAt(b, before.metresPerPixel) && settledHasContent;
            if (isBare && firstBlock < 0)
                firstBlock = b;
            bare += isBare;
            bareRun[b] = isBare ? bareRun[b] + 1 : 0;
            longestRun = std::max(longestRun, bareRun[b]);
        }
        if (bare > 0) {
            bareList += " " + std::to_string(bare) + "@" + std::to_string(std::lround(frame.at)) + "ms";
            worst = std::max(worst, double(bare) / contentCount);
            if (bareFrames++ == 0) {
                firstBare = output("bare", f) + ": frame " + std::to_string(f) + " at " +
                            std::to_string(std::lround(frame.at)) + " ms, " + std::to_string(bare) + " of " +
                            std::to_string(contentCount) + " blocks bare, the first at (" +
                            std::to_string(firstBlock % kColumns * kBlock) + ", " +
                            std::to_string(firstBlock / kColumns * kBlock) + ")";
            }
        }
        if (frame.overlaps > 0 && overlapFrames++ == 0) {
            firstOverlap = output("labels", f) + ": frame " + std::to_string(f) + " at " +
                           std::to_string(std::lround(frame.at)) + " ms, " + frame.firstOverlap;
        }
    }
    std::cout << zoom.name << ": " << frames.size() << " frames, " << bareFrames
              << " with bare blocks (at most " << std::lround(worst * 100) << "% of " << contentCount << "), "
              << emptyFrames << " empty, " << overlapFrames << " with labels of two levels over each other, "
              << longestRun << " frames in a row bare at most"
              << (bareList.empty() ? "" : "; bare blocks:" + bareList) << "\n";
    if (zoom.input == Input::PanUp) {
        // Ground a pan brings into a tilted view's far band was never asked
        // for before the frame it came in, so nothing can be drawn on it
        // there; a coarser level stands in from the next frame, or from the
        // one after where frames come far apart (a loaded machine draws one
        // every 200 ms). Asked last and with nothing in its place, the far
        // band stayed bare for three to five frames.
        EXPECT_LE(longestRun, 2) << "first: " << firstBare
                                 << "; settled: " << output("settled", frames.size() - 1);
    } else {
        EXPECT_EQ(bareFrames, 0) << "first: " << firstBare
                                 << "; settled: " << output("settled", frames.size() - 1);
    }
    EXPECT_EQ(emptyFrames, 0);
    EXPECT_EQ(overlapFrames, 0) << "first: " << firstOverlap;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SampleCoastWindowZoomOut,
    ::testing::Values(ZoomOut{"key-16-15", {15, 16}, Input::Key}, ZoomOut{"key-17-16", {16, 17}, Input::Key},
                      ZoomOut{"key-15-14", {15, 14, 15}, Input::Key},
                      ZoomOut{"three-keys-15-12", {15, 12, 15}, Input::ThreeKeys},
                      // The first notch crosses into level 15, the next ones
                      // widen the view over its tiles.
                      ZoomOut{"ctrl-wheel-out-16-15", {15, 16}, Input::CtrlWheelOut, 5},
                      // Level 14 was drawn four moves ago: what is held of
                      // this view since is of 15 to 17.
                      ZoomOut{"key-15-14-seen-before", {14, 15, 16, 17, 15}, Input::Key},
                      // About three levels out over 0.8 s: the pinch passes
                      // over the levels the looks before drew.
                      ZoomOut{"ctrl-wheel-out-20-from-17", {14, 15, 16, 17}, Input::CtrlWheelOut, 20},
                      // Levels 16 and 17 drawn, then the camera far off at
                      // 17: what the view held of 15 is the oldest.
                      ZoomOut{"home-after-far-move", {15, 16, 17}, Input::Home, 0, true, true},
                      // Level 17 tilted to the camera's limit, then a pan
                      // ahead: the far band shows ground not seen before.
                      ZoomOut{"pan-tilted-17", {15, 16, 17}, Input::PanUp, 0, false, false, 54.0}),
    [](::testing::TestParamInfo<ZoomOut> const& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace varmo::test::sample_coast::window_zoom_out
