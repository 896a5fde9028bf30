// The sample coast over a local nginx over TLS at street level, seen at every
// heading a quarter of a right angle apart, looking down and tilted: every
// road name the engine places reads left to right on the screen. The glyph
// quads are the ones the label page draws, taken from the placed labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastSite.h"
#include "SampleCoastSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/geometry/label/PolylineIcon.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast {
namespace {

using geometry::label::LabelQuad;
using geometry::label::PolylineIcon;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;

constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;
// How far past vertical a text may run before it must have turned: a text
// near vertical keeps the reading it had, so that it does not flip to and
// fro as the camera turns (sin 10 degrees, and a little for rounding).
constexpr double kNearVertical = 0.18;

// One glyph as drawn: the affine map from its texels to the screen and the
// screen and texel points of its centre.
struct Glyph {
    Vector2 alongX;  // the screen step of one texel to the right
    Vector2 alongY;  // ... and one texel down
    Vector2 centre;
    Vector2 texel;
};

Glyph glyphOf(LabelQuad const& quad) {
    auto const v = [](auto const& p) { return Vector2(p.x, p.y); };
    // Corners 0, 1 and 3: lower-left, upper-left and lower-right.
    Vector2 const p1 = v(quad[1].position) - v(quad[0].position);
    Vector2 const p3 = v(quad[3].position) - v(quad[0].position);
    Vector2 const t1 = v(quad[1].texCoord) - v(quad[0].texCoord);
    Vector2 const t3 = v(quad[3].texCoord) - v(quad[0].texCoord);
    // Screen = A texel: A = [p1 p3] [t1 t3]^-1.
    double const det = t1.x * t3.y - t3.x * t1.y;
    Glyph glyph;
    glyph.alongX = Vector2((p1.x * t3.y - p3.x * t1.y) / det, (p1.y * t3.y - p3.y * t1.y) / det);
    glyph.alongY = Vector2((p3.x * t1.x - p1.x * t3.x) / det, (p3.y * t1.x - p1.y * t3.x) / det);
    glyph.centre = (v(quad[0].position) + v(quad[2].position)) * 0.5;
    glyph.texel = (v(quad[0].texCoord) + v(quad[2].texCoord)) * 0.5;
    return glyph;
}

double crossOf(Vector2 const& a, Vector2 const& b) { return a.x * b.y - a.y * b.x; }

// What is wrong with one placed road name's glyph run, or empty: each glyph
// not mirrored, the glyphs in the order the text image holds them, and the
// run from the first glyph to the last pointing right on the screen, or
// near vertical, whether the glyphs stand side by side or stacked; a
// stacked glyph's own line points right too.
std::string fault(PolylineIcon const& icon, std::vector<LabelQuad> const& quads) {
    std::vector<Glyph> glyphs;
    for (auto const& quad : quads) glyphs.push_back(glyphOf(quad));
    bool const stacked = icon.isVertical();
    // In the text's order: along the image's long side.
    std::sort(glyphs.begin(), glyphs.end(), [stacked](Glyph const& a, Glyph const& b) {
        return stacked ? a.texel.y < b.texel.y : a.texel.x < b.texel.x;
    });
    std::ostringstream out;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Glyph const& g = glyphs[i];
        // Texel y grows downwards as screen y does: the same turn.
        if (crossOf(g.alongX, g.alongY) <= 0) out << "glyph " << i << " is mirrored; ";
        if (stacked && g.alongX.x < -kNearVertical * g.alongX.length()) {
            out << "stacked glyph " << i << " has its line pointing left (" << g.alongX.x << ", " << g.alongX.y
                << "); ";
        }
        if (i > 0) {
            Vector2 const step = g.centre - glyphs[i - 1].centre;
            Vector2 const meant = stacked ? g.alongY : g.alongX;
            if (step.x * meant.x + step.y * meant.y <= 0) out << "glyph " << i << " stands before glyph " << i - 1 << "; ";
        }
    }
    if (glyphs.size() >= 2) {
        Vector2 const run = glyphs.back().centre - glyphs.front().centre;
        if (run.x < -kNearVertical * run.length()) {
            out << "the " << (stacked ? "stacked " : "") << "text reads from (" << glyphs.front().centre.x << ", "
                << glyphs.front().centre.y << ") to (" << glyphs.back().centre.x << ", " << glyphs.back().centre.y
                << "), leftwards; ";
        }
    }
    return out.str();
}

class SampleCoastLabelDirection : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server->tlsUrl("/fonts/");
        options.width = kWidth;
        options.height = kHeight;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        view = harness.makeMapView(*server, "coast-label-direction", "map", coastSite(sampledata::kViewService));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
        camera = harness.manager<app::api::MapCameraManager>(view.get());
        ASSERT_NE(camera, nullptr);
    }

    // Looks at the ground point `target` from the height where `level`
    // draws, turned and tilted.
    void lookAt(Vector2 const& target, int level, double headingDegrees, double tiltDegrees) {
        double const height =
            view->getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(level).height * 0.75;
        app::api::MapCameraManager::EulerAngle const orientation(0, tiltDegrees * M_PI / 180.0,
                                                                 headingDegrees * M_PI / 180.0);
        camera->jumpAt(Vector3(target.x, target.y, height), orientation, false);
        harness.frame();
        // From there the screen's centre looks at a point ahead; the camera
        // steps back by as much.
        Vector3 const centre = view->getViewCenterPosition();
        camera->jumpAt(Vector3(2 * target.x - centre.x, 2 * target.y - centre.y, height), orientation, false);
    }

    // The road names placed now with the quads their glyphs are drawn as.
    std::vector<std::pair<physics::label::ILabel*, std::vector<LabelQuad>>> placedRoadNames() const {
        std::vector<std::pair<physics::label::ILabel*, std::vector<LabelQuad>>> found;
        auto const& labels = view->getGeometryManager()->getLabelManager();
        for (auto const& [name, entry] : labels->getPolicyTable()) {
            auto const policy = std::dynamic_pointer_cast<geometry::label::policy::LabelPolicy>(entry);
            if (!policy) continue;
            for (auto* label : policy->getDeployer()->getIconRenderableLabels()) {
                auto* icon = dynamic_cast<PolylineIcon*>(&label->getIcon());
                if (icon == nullptr || !icon->fits()) continue;
                base::container::ByteArray bytes(static_cast<unsigned>(icon->getCount() + 1) * sizeof(LabelQuad));
                int const written = icon->fillVertices(&bytes, {0, 0}, {1.0f, 1.0f});
                std::vector<LabelQuad> quads(static_cast<std::size_t>(std::max(written, 0)));
                std::memcpy(quads.data(), bytes.getBegin(), quads.size() * sizeof(LabelQuad));
                if (!quads.empty()) found.emplace_back(label, std::move(quads));
            }
        }
        return found;
    }

    NginxServer* server = nullptr;
    MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<app::api::MapCameraManager> camera;
};

// The host's start centre at level 17, as the demo shows it at scale 2 on a
// screen of twice this size, turned in steps of 45 degrees, looking down and
// tilted 45 degrees.
TEST_F(SampleCoastLabelDirection, EveryRoadNameReadsLeftToRightAtEveryHeadingAndTilt) {
    auto const& set = builtSet();
    Vector2 const centre{(set.boxMin.x + set.boxMax.x) / 2, (set.boxMin.y + set.boxMax.y) / 2};
    int checked = 0;
    int laidBackwards = 0;
    for (double tilt : {0.0, 45.0}) {
        for (int heading = 0; heading < 360; heading += 45) {
            std::string const where = "heading " + std::to_string(heading) + ", tilt " + std::to_string(int(tilt));
            SCOPED_TRACE(where);
            lookAt(centre, 17, heading, tilt);
            bool const settled =
                harness.settle(*view, [&](image::ImageData const&) { return !placedRoadNames().empty(); }, {},
                               std::chrono::seconds(40));
            std::string const written = harness.writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) +
                                                           "/SampleCoastLabelDirection-" + std::to_string(heading) +
                                                           "-" + std::to_string(int(tilt)) + ".png");
            ASSERT_TRUE(settled) << "no road name was placed; frame written to " << written;
            auto const roads = placedRoadNames();
            for (auto const& [label, quads] : roads) {
                auto const& icon = dynamic_cast<PolylineIcon const&>(label->getIcon());
                ++checked;
                laidBackwards += icon.getTextureFlip().x < 0 ? 1 : 0;
                std::string const wrong = fault(icon, quads);
                EXPECT_TRUE(wrong.empty()) << "label " << label->getData().id << ": " << wrong << "frame " << written;
            }
            std::cout << where << ": " << roads.size() << " road names placed\n";
        }
    }
    // Both readings were met: the camera's turn decides, not the line's
    // direction on the map.
    EXPECT_GT(checked, 16);
    EXPECT_GT(laidBackwards, 0);
    EXPECT_LT(laidBackwards, checked);
}

}  // namespace
}  // namespace varmo::test::sample_coast
