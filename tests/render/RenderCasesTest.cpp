// The render cases: the served sample coast drawn on Mesa through the real
// engine from the camera, size and screen scale each case of cases/ gives,
// compared pixel by pixel with the picture committed beside it. They catch
// what probe points miss (overlapping labels, holes, a wrong texture). A
// failing case writes its actual, expected and difference pictures to the
// test output folder; scripts/bless-render-tests.sh takes the actual
// pictures as the expected ones when a change of picture is intended.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/SharedServer.h"
#include "render/ImageComparison.h"
#include "sampledata/SampleCoastSite.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "support/OutsideService.h"
#include "geometry/StyleTestSupport.h"
#include "fixtures/PanoramaSample.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/MapRouteManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/api/gui/IGuiLayers.h"
#include "varmo/app/api/gui/IInfoWindow.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/IScaleBar.h"
#include "varmo/app/api/gui/Sprite.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/LabelGroupData.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/style/PointLabelStyleData.h"
#include "varmo/app/api/route/IRoute.h"
#include "varmo/app/api/route/IRouteLayer.h"
#include "varmo/app/api/route/RouteData.h"
#include "varmo/app/api/route/style/RouteStyleData.h"
#include "varmo/app/api/shape/IVectorLayer.h"
#include "varmo/app/api/shape/PolygonData.h"
#include "varmo/app/api/shape/style/PolygonStyleData.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/bridge/HostImages.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/image/PixelFormatConverter.h"
#include "varmo/platform/Image.h"
#include "varmo/platform/Screen.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test::render {
namespace {

namespace fs = std::filesystem;
namespace ctl = app::api::controller;

// One case folder: case.json and expected.png.
struct RenderCase {
    std::string name;
    fs::path folder;
    int level = 15;
    double east = 0, north = 0;  // metres from the sample's centre
    double heading = 0;          // degrees clockwise from north
    double tilt = 0;             // degrees from straight down (a map)
    double pitch = 0;            // degrees up from the horizon (a panorama)
    unsigned width = 160, height = 120;
    double scale = 1;            // the screen's pixels per point
    int tolerance = 8;           // a channel step within it is no difference
    int allowedPixels = 0;       // differing pixels that still pass
    // A label's box in the expected picture (x, y, width, height).
    std::optional<std::array<int, 4>> label;
    // "map" (the served sample coast) or "panorama" (the fixture writer's
    // sample panorama, from its centre).
    std::string view = "map";
    // What the host adds over the map: "" (nothing), "poi" (a label layer
    // of three POIs, icon and text), "route" (a route of two styled
    // segments through the centre), "info-window" (an information window
    // of a framed text body and a pointed tail standing at the centre),
    // "odd-width-images" (a POI icon and a GUI image whose widths leave
    // their rows short of whole 4-byte words), "polygon-outline" (an
    // outlined geographic square), "local-shape" (a square given as degree
    // offsets at the centre's latitude), "scale-bar" (the view's scale
    // bar) or "pattern-route" (a route with an opaque arrow pattern and a
    // segment naming a style past its set).
    std::string content;

    std::string expectedPath() const { return (folder / "expected.png").string(); }
};

std::vector<RenderCase> readCases() {
    std::vector<RenderCase> cases;
    fs::path const root = VARMO_RENDER_CASES;
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(root, error)) {
        if (!fs::is_regular_file(entry.path() / "case.json")) {
            continue;
        }
        Json::Value json;
        std::ifstream in(entry.path() / "case.json");
        Json::CharReaderBuilder builder;
        std::string errors;
        if (!Json::parseFromStream(builder, in, &json, &errors)) {
            ADD_FAILURE() << entry.path() << ": " << errors;
            continue;
        }
        RenderCase c;
        c.name = entry.path().filename().string();
        c.folder = entry.path();
        c.level = json.get("level", c.level).asInt();
        c.east = json.get("east", c.east).asDouble();
        c.north = json.get("north", c.north).asDouble();
        c.heading = json.get("heading", c.heading).asDouble();
        c.tilt = json.get("tilt", c.tilt).asDouble();
        c.pitch = json.get("pitch", c.pitch).asDouble();
        c.view = json.get("view", c.view).asString();
        c.width = json.get("width", c.width).asUInt();
        c.height = json.get("height", c.height).asUInt();
        c.scale = json.get("scale", c.scale).asDouble();
        c.tolerance = json.get("tolerance", c.tolerance).asInt();
        c.allowedPixels = json.get("allowed_pixels", c.allowedPixels).asInt();
        c.content = json.get("content", c.content).asString();
        if (json["label"].isArray() && json["label"].size() == 4) {
            c.label = std::array<int, 4>{json["label"][0].asInt(), json["label"][1].asInt(), json["label"][2].asInt(),
                                         json["label"][3].asInt()};
        }
        cases.push_back(std::move(c));
    }
    std::sort(cases.begin(), cases.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    return cases;
}

std::vector<RenderCase> const& allCases() {
    static std::vector<RenderCase> const cases = readCases();
    return cases;
}

std::string outputPath(RenderCase const& c, char const* kind) {
    return std::string(VARMO_TEST_OUTPUT_DIR) + "/render/" + c.name + "-" + kind + ".png";
}

bool blessing() {
    char const* bless = std::getenv("VARMO_RENDER_BLESS");
    return bless != nullptr && std::string(bless) == "1";
}

std::string caseName(testing::TestParamInfo<RenderCase> const& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// The share of pixels unlike the top-left one: 0 for a picture of the clear
// colour alone.
double drawnShare(image::ImageData const& frame) {
    unsigned char const* corner = frame.getConstBuffer();
    std::size_t unlike = 0;
    for (unsigned y = 0; y < frame.getHeight(); ++y) {
        unsigned char const* p = frame.getConstBuffer() + std::size_t(y) * frame.getLineByteLength();
        for (unsigned x = 0; x < frame.getWidth(); ++x, p += 4) {
            unlike += !std::equal(p, p + 4, corner);
        }
    }
    return double(unlike) / (double(frame.getWidth()) * frame.getHeight());
}

// The screen the host reports for the case's scale, put back afterwards.
class ScreenScale {
public:
    explicit ScreenScale(double scale) : saved_(platform::Screen::main()) {
        platform::Screen screen = saved_;
        screen.scale = scale;
        platform::Screen::setMain(screen);
    }
    ~ScreenScale() { platform::Screen::setMain(saved_); }

private:
    platform::Screen saved_;
};

// Three POIs of a label layer about `centre`, a blue square icon above a
// dark name each, shown once built; true once all three are drawn-ready.
bool addPois(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    namespace label = app::api::label;
    auto const labels = harness.manager<app::api::MapLabelManager>(&view);
    if (!labels) {
        ADD_FAILURE() << "the view has no label manager";
        return false;
    }
    label::style::PointLabelStyleDatas style;
    style.id = "render-poi";
    label::style::PointLabelStyleData entry;
    entry.style.iconStyle.symbol = test::style::solidImage(12, 12, 0x1E64E6FFu);
    label::style::TextLineStyleData text;
    text.fontColor = image::Color(0x202020FFu);
    text.fontSize = 12;
    entry.style.textStyle.textLineStyles.push_back(text);
    style.datas.push_back(entry);
    labels->addStyle(style);
    label::LabelGroupData group;
    group.id = "render-pois";
    labels->addGroup(group);
    auto const layer = labels->getGroup("render-pois");
    double const step = view.getDistancePerPixel() * 48;
    int built = 0;
    char const* const names[] = {"Harbour", "Market", "Lighthouse"};
    for (int i = 0; i < 3; ++i) {
        label::PointLabelData poi;
        poi.id = names[i];
        poi.style = labels->getStyle("render-poi");
        poi.position = {x + (i - 1) * step, y + (i % 2) * step * 0.5, 0.0};
        poi.texts.lines.push_back({names[i], 0});
        auto const made = layer->addLabel(poi, std::make_shared<std::function<void()>>([&built] { ++built; }));
        made->show();
    }
    return harness.framesUntil([&] { return built == 3; }, std::numeric_limits<int>::max(), std::chrono::seconds(30));
}

// A route through `centre`: a blue segment with a white outline, then a
// red one; drawn as soon as it is built.
bool addRoute(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    namespace route = app::api::route;
    auto const routes = harness.manager<app::api::MapRouteManager>(&view);
    if (!routes) {
        ADD_FAILURE() << "the view has no route manager";
        return false;
    }
    auto const entry = [](unsigned colour) {
        route::style::RouteStyleData style;
        style.color = image::Color(colour);
        style.width = 8.0f;
        style.strokeWidth = 2.0f;
        style.strokeColor = image::Color(0xFFFFFFFFu);
        return style;
    };
    route::style::RouteMultiStyleDatas style;
    style.id = "render-route";
    style.styles = {{entry(0x1E64E6FFu)}, {entry(0xD83030FFu)}};
    routes->addRouteStyle(style);
    auto const layer = routes->addLayer(route::RouteLayerData{"render-route", 10000});
    double const m = view.getDistancePerPixel();
    route::RouteData data;
    data.id = "trip";
    data.style = routes->getRouteStyle("render-route");
    data.segments = {{{{x - 70 * m, y - 40 * m}, {x - 10 * m, y + 20 * m}, {x + 20 * m, y}}, 0},
                     {{{x + 20 * m, y}, {x + 70 * m, y + 30 * m}}, 1}};
    bool built = false;
    auto const made = layer->addRoute(data, std::make_shared<std::function<void()>>([&built] { built = true; }));
    made->show();
    return harness.framesUntil([&] { return built; }, std::numeric_limits<int>::max(), std::chrono::seconds(30));
}

// An information window at (x, y): a white body framed in grey around a
// line of dark text, over a white tail pointing down at the position; shown
// once added (the window builds on the render thread as it is added).
bool addInfoWindow(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    namespace gui = app::api::gui;
    namespace builder = gui::builder;
    auto const manager = harness.manager<app::api::MapGuiManager>(&view);
    if (!manager || !manager->getInfoWindowLayer()) {
        ADD_FAILURE() << "the view has no information-window layer";
        return false;
    }
    // Grey and white, as RGBA bytes.
    auto const paint = [](image::ImageData& picture, unsigned column, unsigned row, bool grey) {
        unsigned char* p = picture.getBuffer() + row * picture.getLineByteLength() + column * 4;
        unsigned char const level = grey ? 0x70 : 0xFF;
        p[0] = p[1] = p[2] = level;
        p[3] = 0xFF;
    };
    // Sizes and offsets of the window's records are points, which the
    // engine lays out for a screen scale of 2: on a scale-1 screen a point
    // is half a pixel. A nine-patch: its grey border stays put while the
    // white inside stretches around the text.
    auto const box = std::make_shared<image::ImageData>(24, 24, image::PixelFormat::RGBA8888);
    for (unsigned row = 0; row < 24; ++row) {
        for (unsigned column = 0; column < 24; ++column) {
            paint(*box, column, row, std::min({row, column, 23 - row, 23 - column}) < 4);
        }
    }
    auto text = std::make_shared<builder::TextLabelData>();
    text->id = "title";
    text->text = "Folly Bay";
    text->format.size = 24;
    text->format.color = image::Color(0x202020FFu);
    text->padding = {12, 12, 8, 8};
    auto body = std::make_shared<builder::NinePatchBitmapData>();
    body->id = "body";
    body->image = box;
    body->staticArea = {5, 5, 5, 5};
    body->child = text;
    body->origin = {gui::LayoutInfo::Vertical::Bottom, gui::LayoutInfo::Horizontal::Center};
    // A white triangle with grey sides pointing down, 24 points wide and 16
    // high (an image's pixels are points too), under the body.
    auto tail = std::make_shared<builder::BitmapData>();
    tail->id = "tail";
    tail->image = std::make_shared<image::ImageData>(24, 16, image::PixelFormat::RGBA8888);
    tail->image->fillColor(image::Color(0u));
    for (unsigned row = 0; row < 16; ++row) {
        unsigned const left = row * 12 / 16, right = 24 - left;
        for (unsigned column = left; column < right; ++column) {
            paint(*tail->image, column, row, column < left + 4 || column + 4 >= right);
        }
    }
    tail->origin = {gui::LayoutInfo::Vertical::Bottom, gui::LayoutInfo::Horizontal::Center};
    gui::InfoWindowData data;
    data.id = "render-info-window";
    data.body = body;
    data.tail = tail;
    // Up from the tail's anchor by the tail's height (a positive offset is
    // downwards).
    data.bodyOffset = {0.0f, -16.0f};
    data.position = {x, y, 0.0};
    auto const window = manager->getInfoWindowLayer()->addInfoWindow(data);
    if (!window) {
        ADD_FAILURE() << "the window was not made";
        return false;
    }
    window->show();
    return harness.framesUntil([&] { return window->isShow() && window->getViewSize().width > 0; },
                               std::numeric_limits<int>::max(), std::chrono::seconds(30));
}

// An opaque host image of `width` x `height` pixels, each pixel's colour
// (0xRRGGBB) from `colour(x, y)`, made into an engine bitmap on the host
// images' road: opaque images travel as RGB, rows padded to 4 bytes.
template <class Colour>
std::shared_ptr<image::ImageData> hostBitmap(int width, int height, Colour colour) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t const rgb = colour(x, y);
            pixels.insert(pixels.end(), {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0xFF});
        }
    }
    return bridge::convertBitmapObjectToImageData(platform::Image::fromPixels(width, height, std::move(pixels)),
                                                  false);
}

// Blue on the left, orange on the right, a dark band across: a row read
// from the wrong place shears the halves and the band into stripes.
std::uint32_t halvesAndBand(int x, int y, int width, int height) {
    if (y >= height * 2 / 5 && y < height * 3 / 5) return 0x202020u;
    return x < width / 2 ? 0x1E64E6u : 0xF08020u;
}

// A POI whose icon is an 18 x 40 host image, and a screen GUI image of 30 x
// 30 host pixels at the top left: widths whose rows do not fill whole
// 4-byte words.
bool addOddWidthImages(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    namespace label = app::api::label;
    namespace gui = app::api::gui;
    auto const labels = harness.manager<app::api::MapLabelManager>(&view);
    auto const guis = harness.manager<app::api::MapGuiManager>(&view);
    if (!labels || !guis || !guis->getSpriteLayer()) {
        ADD_FAILURE() << "the view has no label or GUI manager";
        return false;
    }
    label::style::PointLabelStyleDatas style;
    style.id = "render-odd-icon";
    label::style::PointLabelStyleData entry;
    entry.style.iconStyle.symbol = hostBitmap(18, 40, [](int px, int py) { return halvesAndBand(px, py, 18, 40); });
    style.datas.push_back(entry);
    labels->addStyle(style);
    label::LabelGroupData group;
    group.id = "render-odd-icons";
    labels->addGroup(group);
    label::PointLabelData poi;
    poi.id = "odd-icon";
    poi.style = labels->getStyle("render-odd-icon");
    poi.position = {x + view.getDistancePerPixel() * 30, y, 0.0};
    bool built = false;
    labels->getGroup("render-odd-icons")
        ->addLabel(poi, std::make_shared<std::function<void()>>([&built] { built = true; }))
        ->show();

    auto bitmap = std::make_shared<gui::builder::BitmapData>();
    bitmap->id = "odd-image";
    bitmap->image = image::PixelFormatConverter::AsRGBA(
        hostBitmap(30, 30, [](int px, int py) { return halvesAndBand(px, py, 30, 30); }));
    gui::SpriteData sprite;
    sprite.id = "render-odd-image";
    sprite.rootComponent = bitmap;
    sprite.viewTransform.position = {12.0f, 12.0f};
    auto const made = guis->getSpriteLayer()->addSprite(sprite);
    made->show();
    return harness.framesUntil([&] { return built && made->isShow(); }, std::numeric_limits<int>::max(),
                               std::chrono::seconds(30));
}

// A shape layer of the view with a polygon style of one entry, and the
// polygon of `data` added to it; true once it is built.
template <class Data>
bool addPolygonShape(MapViewHarness& harness, view::IRenderView& view, Data data,
                     app::api::shape::style::PolygonUnitStyleData const& look) {
    namespace shape = app::api::shape;
    auto const vectors = harness.manager<app::api::MapVectorManager>(&view);
    if (!vectors) {
        ADD_FAILURE() << "the view has no shape manager";
        return false;
    }
    shape::style::PolygonStyleData entry;
    entry.style = look;
    data.style = vectors->addPolygonStyle(shape::style::PolygonStyleDatas{"render-polygon", {entry}});
    auto const layer = vectors->addLayer({"render-shapes", 10000, 0});
    bool built = false;
    auto const made = layer->addPolygon(data, std::make_shared<std::function<void()>>([&built] { built = true; }));
    made->show();
    return harness.framesUntil([&] { return built; }, std::numeric_limits<int>::max(), std::chrono::seconds(30));
}

// A pale square 80 pixels across about the centre, outlined in black with a
// stroke width of 10: the band reaches 10 pixels to each side of an edge.
bool addPolygonOutline(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    double const h = view.getDistancePerPixel() * 40;
    app::api::shape::MapPolygonData data;
    data.id = "render-outline";
    data.polygons = {{{{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}}, {}, 0}};
    app::api::shape::style::PolygonUnitStyleData look;
    look.color = image::Color(0xF0E0A0FFu);
    look.strokeWidth = 10.0f;
    look.strokeColor = image::Color(0x000000FFu);
    return addPolygonShape(harness, view, data, look);
}

// A local shape as a host gives one: a square of ±40 points about the
// centre in degree offsets at the centre's latitude, through the host
// shapes' converter. Drawn 80 pixels each way.
bool addLocalShape(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    auto const wgs = bridge::QMCoordConverter::to4326(x, y);
    double const degree = std::numbers::pi / 180;
    double const ground = view.getDistancePerPixel() * std::cos(wgs.y * degree) * 40;
    double const east = ground / (6378137.0 * std::cos(wgs.y * degree)) / degree;
    double const north = ground / 6378137.0 / degree;
    auto const options = sdk::PolygonShapeOptions::create("render-local", "render-polygon", 0);
    options->setPolygons(
        {sdk::Polygon::create({{-east, -north}, {east, -north}, {east, north}, {-east, north}}, std::nullopt, 0)});
    options->setBasePosition(sdk::MapPoint::create(wgs.x, wgs.y));
    app::api::shape::style::PolygonUnitStyleData look;
    look.color = image::Color(0x30A050FFu);
    return addPolygonShape(harness, view, bridge::ShapeDataConverter::getPolygonData(*options, "render-local"), look);
}

// The view's scale bar, shown for good.
bool addScaleBar(MapViewHarness& harness, view::IRenderView& view) {
    auto const guis = harness.manager<app::api::MapGuiManager>(&view);
    if (!guis || !guis->getSystemGuiLayer()) {
        ADD_FAILURE() << "the view has no system GUI layer";
        return false;
    }
    auto const bar = guis->getSystemGuiLayer()->getScaleBar();
    bar->setAutoDisappear(false);
    bar->show();
    return harness.framesUntil([&] { return bar->isShow(); }, std::numeric_limits<int>::max(),
                               std::chrono::seconds(30));
}

// A route whose first style carries an opaque pattern from a host image (a
// dark arrow pointing right on yellow, a red mark at its top left) every 24
// half points, and a second segment naming style 5 of a set of two: drawn
// with the set's first style, blue.
bool addPatternRoute(MapViewHarness& harness, view::IRenderView& view, double x, double y) {
    namespace route = app::api::route;
    auto const routes = harness.manager<app::api::MapRouteManager>(&view);
    if (!routes) {
        ADD_FAILURE() << "the view has no route manager";
        return false;
    }
    auto const entry = [](unsigned colour, int pattern) {
        route::style::RouteStyleData style;
        style.color = image::Color(colour);
        style.width = 12.0f;
        style.patternIndex = pattern;
        return style;
    };
    route::style::RouteMultiStyleDatas style;
    style.id = "render-pattern-route";
    style.styles = {{entry(0x1E64E6FFu, 0)}, {entry(0xD83030FFu, -1)}};
    route::style::PatternData pattern;
    pattern.pattern = hostBitmap(24, 12, [](int px, int py) {
        if (px < 3 && py < 3) return 0xE02020u;
        double const reach = (21.0 - px) * 6.0 / 15.0;
        return px >= 6 && px <= 21 && std::abs(py - 5.5) <= reach ? 0x202020u : 0xF0D040u;
    });
    pattern.distance = 24.0f;
    style.patterns = {pattern};
    routes->addRouteStyle(style);
    auto const layer = routes->addLayer(route::RouteLayerData{"render-pattern-route", 10000});
    double const m = view.getDistancePerPixel();
    route::RouteData data;
    data.id = "arrows";
    data.style = routes->getRouteStyle("render-pattern-route");
    data.segments = {{{{x - 80 * m, y - 30 * m}, {x + 20 * m, y - 30 * m}, {x + 20 * m, y + 40 * m}}, 0},
                     {{{x - 80 * m, y + 20 * m}, {x - 20 * m, y + 50 * m}}, 5}};
    bool built = false;
    auto const made = layer->addRoute(data, std::make_shared<std::function<void()>>([&built] { built = true; }));
    made->show();
    return harness.framesUntil([&] { return built; }, std::numeric_limits<int>::max(), std::chrono::seconds(30));
}

// The sample coast, written once per run into the one served folder every
// map case reads (each case starts from empty caches of its own): its five
// thousand files written, and removed with the server at exit, once per
// case cost a busy disk more than the drawing does.
SampleMapService::Site servedCoast() {
    auto site = sample_coast::coastSite(sampledata::kViewService);
    site.write = [write = site.write](std::string const& folder, std::string const& baseUrl) {
        static std::set<std::string> written;
        if (written.insert(folder).second) write(folder, baseUrl);
    };
    return site;
}

// The served sample coast in a map view looking at the case's spot with the
// case's heading and tilt, and the case's content over it.
void showMap(MapViewHarness& harness, NginxServer& server, RenderCase const& c,
             std::shared_ptr<view::IRenderView>& view) {
    view = harness.makeMapView(server, "render-coast", "map", servedCoast());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";

    auto const& set = sample_coast::builtSet();
    double const x = (set.boxMin.x + set.boxMax.x) / 2 + c.east;
    double const y = (set.boxMin.y + set.boxMax.y) / 2 + c.north;
    harness.lookAt(*view, x, y, c.level);
    // The content is laid out in pixels of the view at the case's level.
    harness.frame();
    if (c.content == "poi") {
        ASSERT_TRUE(addPois(harness, *view, x, y)) << "the POIs were not built";
    } else if (c.content == "route") {
        ASSERT_TRUE(addRoute(harness, *view, x, y)) << "the route was not built";
    } else if (c.content == "info-window") {
        ASSERT_TRUE(addInfoWindow(harness, *view, x, y)) << "the information window was not built";
    } else if (c.content == "odd-width-images") {
        ASSERT_TRUE(addOddWidthImages(harness, *view, x, y)) << "the images were not built";
    } else if (c.content == "polygon-outline") {
        ASSERT_TRUE(addPolygonOutline(harness, *view, x, y)) << "the polygon was not built";
    } else if (c.content == "local-shape") {
        ASSERT_TRUE(addLocalShape(harness, *view, x, y)) << "the shape was not built";
    } else if (c.content == "scale-bar") {
        ASSERT_TRUE(addScaleBar(harness, *view)) << "the scale bar was not shown";
    } else if (c.content == "pattern-route") {
        ASSERT_TRUE(addPatternRoute(harness, *view, x, y)) << "the route was not built";
    } else {
        ASSERT_EQ(c.content, "") << "unknown content";
    }
    // Turned and tilted about the spot as a host's camera update does it,
    // through the camera manager: the spot stays under the centre, and the
    // clip planes reach as far as the tilted view looks.
    auto const cameras = harness.manager<app::api::MapCameraManager>(view.get());
    ASSERT_NE(cameras, nullptr);
    double const degree = std::numbers::pi / 180;
    cameras->jumpAt(view->getSceneManager()->getCamera()->getAbsolutePosition(),
                    ctl::EulerAngle(0, c.tilt * degree, c.heading * degree), false);
    view->needDrawingAtNextFrame();
}

// The fixture writer's sample panorama served in place of the map, a
// panorama view made as a host makes one, and the panorama asked for by its
// id looking along the case's heading, raised by its pitch. `service` keeps
// the site served.
void showPanorama(MapViewHarness& harness, NginxServer& server, RenderCase const& c,
                  std::unique_ptr<SampleMapService>& service, std::shared_ptr<view::IRenderView>& view) {
    SampleMapService::Site site;
    site.write = [](std::string const& into, std::string const& baseUrl) {
        fixtures::writePanoramaSampleSet(into, baseUrl);
    };
    service = std::make_unique<SampleMapService>(server, "render-" + c.name, true, site);
    // The view keeps its listeners: what they write outlives this call.
    auto const events = std::make_shared<std::vector<unsigned>>();
    auto const record = [events](unsigned type) {
        return base::functional::MakeDelegate<void(base::event::Event const&)>(
            [events, type](base::event::Event const&) { events->push_back(type); });
    };
    app::api::ViewCreateData data;
    data.name = "pano";
    data.rectangle = {0, 0, static_cast<int>(c.width), static_cast<int>(c.height)};
    data.appName = "wayscope";
    data.viewInfoName = "pano";
    data.onSuccess = record(3);
    data.onFailure = record(4);
    view = app::api::PanoramaViewInfoManager::CreatePanoramaView(&harness.anyEngine(), data);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !events->empty(); }));
    ASSERT_EQ(events->front(), 3u) << "the panorama view failed to build";

    auto const scenes = app::api::WayscopeSceneManager::Get(&harness.anyEngine(), view.get());
    ASSERT_NE(scenes, nullptr);
    // The host's look-at turns clockwise with its pan, as a compass does,
    // and down with its tilt.
    double const degree = std::numbers::pi / 180;
    app::api::WayscopeLookAt lookAt;
    lookAt.type = 2;
    lookAt.pan = static_cast<float>(c.heading * degree);
    lookAt.tilt = static_cast<float>(-c.pitch * degree);
    // Asked for by id, the position only rides along in the query.
    scenes->requestWayscope(fixtures::panoramaSampleSite().panoramaId, {14135000.0, 4518000.0, 0.0}, {}, lookAt);
    ASSERT_TRUE(harness.framesUntil([&] { return scenes->isReady(); }, std::numeric_limits<int>::max(),
                                    std::chrono::seconds(60)))
        << "the panorama was not placed";
}

// The share of pixels within `tolerance` of the colour 0xRRGGBB.
double colourShare(image::ImageData const& frame, std::uint32_t rgb, int tolerance) {
    std::size_t near = 0;
    for (unsigned y = 0; y < frame.getHeight(); ++y) {
        unsigned char const* p = frame.getConstBuffer() + std::size_t(y) * frame.getLineByteLength();
        for (unsigned x = 0; x < frame.getWidth(); ++x, p += 4) {
            near += std::abs(p[0] - int(rgb >> 16 & 0xFF)) <= tolerance &&
                    std::abs(p[1] - int(rgb >> 8 & 0xFF)) <= tolerance && std::abs(p[2] - int(rgb & 0xFF)) <= tolerance;
        }
    }
    return double(near) / (double(frame.getWidth()) * frame.getHeight());
}

class RenderCaseIntegration : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderCaseIntegration, DrawsItsExpectedPicture) {
    RenderCase const& c = GetParam();
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    ScreenScale const screen(c.scale);
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    options.remoteFontLocation = server->tlsUrl("/fonts/");
    options.width = c.width;
    options.height = c.height;
    VARMO_START_MAP_VIEW_HARNESS(harness, options);
    std::unique_ptr<SampleMapService> panoramaSite;
    std::shared_ptr<view::IRenderView> view;
    bool const panorama = c.view == "panorama";
    if (panorama) {
        ASSERT_NO_FATAL_FAILURE(showPanorama(harness, *server, c, panoramaSite, view));
    } else {
        ASSERT_EQ(c.view, "map") << "unknown view";
        ASSERT_NO_FATAL_FAILURE(showMap(harness, *server, c, view));
    }

    // Drawn once something is drawn and the map has settled: nothing the
    // view or its fonts asked for still on its way, no frame asked for, the
    // picture the same from one drawn frame to the next.
    ASSERT_TRUE(harness.settle(
        *view, [](image::ImageData const& frame) { return drawnShare(frame) > 0.01; }, {},
        std::chrono::seconds(90)))
        << "the picture did not settle";
    auto actual = harness.readBack();
    ASSERT_NE(actual, nullptr);
    if (panorama) {
        // The camera's own angles: pan from north growing towards west,
        // tilt above the horizon.
        double const degree = std::numbers::pi / 180;
        auto const angles = ctl::CommonSphereNodeControlFunc::GetCameraPanTiltAngle(view.get());
        EXPECT_NEAR(std::remainder(angles.first / degree + c.heading, 360.0), 0.0, 0.01) << "pan " << angles.first / degree;
        EXPECT_NEAR(angles.second / degree, c.pitch, 0.01) << "tilt " << angles.second / degree;
        // The panorama's picture, not a cleared frame: a good part of it in
        // the colour of the sector the heading looks into (above the
        // horizon), within what the JPEG leaves of a flat colour.
        auto const sample = fixtures::panoramaSampleSite();
        std::uint32_t const sky = sample.sectorColours[std::size_t(fixtures::panoramaSector(c.heading))];
        if (double const share = colourShare(*actual, sky, 12); share < 0.2) {
            writePng(*actual, outputPath(c, "actual"));
            FAIL() << "the panorama's sector colour covers " << share * 100 << "% of the picture; see "
                   << outputPath(c, "actual");
        }
    }

    if (blessing()) {
        writePng(*actual, c.expectedPath());
        std::cout << "blessed " << c.expectedPath() << "\n";
        return;
    }
    std::string why;
    auto const expected = readPng(c.expectedPath(), why);
    if (!expected) {
        writePng(*actual, outputPath(c, "actual"));
        FAIL() << why << "; the drawn picture is at " << outputPath(c, "actual")
               << " (scripts/bless-render-tests.sh takes it)";
    }
    auto const matches = [&](image::ImageData const& picture) {
        ImageDifference const d = compareImages(picture, *expected, c.tolerance);
        return d.sameSize && d.differingPixels <= c.allowedPixels;
    };
    if (!matches(*actual)) {
        // A quiet spell on a loaded machine can come before the last tile:
        // the picture has a while longer to come right, never to go wrong.
        harness.framesUntil([&] { return matches(*harness.readBack()); }, std::numeric_limits<int>::max(),
                            std::chrono::seconds(30));
        actual = harness.readBack();
    }
    ImageDifference const difference = compareImages(*actual, *expected, c.tolerance);
    if (!difference.sameSize || difference.differingPixels > c.allowedPixels) {
        writePng(*actual, outputPath(c, "actual"));
        writePng(*expected, outputPath(c, "expected"));
        if (difference.picture) writePng(*difference.picture, outputPath(c, "diff"));
        ADD_FAILURE() << c.name << ": " << (difference.sameSize ? "" : "the size differs; ")
                      << difference.differingPixels << " pixels differ (" << c.allowedPixels
                      << " allowed), the largest channel step " << difference.largestChannelStep << "; see "
                      << outputPath(c, "diff");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderCaseIntegration, testing::ValuesIn(allCases()), caseName);

// A label moved down by one row of pixels, in the expected picture of each
// case that marks one: the comparison must see it, or a case could not
// catch a label placed one pixel off.
TEST(RenderCaseComparison, ALabelShiftedByOneRowFailsItsCase) {
    int checked = 0;
    for (RenderCase const& c : allCases()) {
        if (!c.label) continue;
        SCOPED_TRACE(c.name);
        std::string why;
        auto const expected = readPng(c.expectedPath(), why);
        ASSERT_NE(expected, nullptr) << why;
        auto const [x0, y0, w, h] = *c.label;
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && w > 0 && h > 0 && unsigned(x0 + w) <= expected->getWidth() &&
                    unsigned(y0 + h + 1) <= expected->getHeight())
            << "the label box lies outside the picture";
        image::ImageData shifted(*expected);
        for (int y = y0 + h; y > y0; --y) {
            std::copy_n(expected->getConstBuffer() + std::size_t(y - 1) * expected->getLineByteLength() + x0 * 4,
                        std::size_t(w) * 4, shifted.getBuffer() + std::size_t(y) * shifted.getLineByteLength() + x0 * 4);
        }
        ImageDifference const difference = compareImages(shifted, *expected, c.tolerance);
        EXPECT_GT(difference.differingPixels, c.allowedPixels)
            << "a one-row shift of the label at (" << x0 << ", " << y0 << ") passes";
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no case marks a label";
}

// The comparison itself: a step within the tolerance is no difference, one
// past it is, and pictures of two sizes never match.
TEST(RenderCaseComparison, CountsPixelsPastTheTolerance) {
    image::ImageData a(4, 2, image::PixelFormat::RGBA8888);
    std::fill_n(a.getBuffer(), a.getLength(), 100);
    image::ImageData b(a);
    b.getBuffer()[0] = 108;                               // pixel (0, 0): a step of 8
    b.getBuffer()[b.getLineByteLength() + 4 + 3] = 91;    // pixel (1, 1): alpha, a step of 9
    ImageDifference const d = compareImages(b, a, 8);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differingPixels, 1);
    EXPECT_EQ(d.largestChannelStep, 9);
    ASSERT_NE(d.picture, nullptr);
    unsigned char const* red = d.picture->getConstBuffer() + d.picture->getLineByteLength() + 4;
    EXPECT_EQ((std::array<int, 4>{red[0], red[1], red[2], red[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_FALSE(compareImages(image::ImageData(4, 3, image::PixelFormat::RGBA8888), a, 8).sameSize);
}

}  // namespace
}  // namespace varmo::test::render
