// What a public object's create allocates: the object and its shared count
// in one block, where a block for each was allocated before. The arguments
// are made before the record starts (short IDs stay within the strings' own
// storage). The object's block must be larger than the object (the count
// lives in it); where the constructor's own state is known, the create
// allocates that and one block more. A handle's state depends on the bridges
// it reaches, so there only the object's block is checked. The constructors
// stay closed to hosts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "support/AllocationCounter.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/InfoWindowAnimator.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/LodLabelLayer.h"
#include "varmo/api/label/LodPoi.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/PoiAnimator.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveText.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeAnimator.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/shape/WaveAnimationData.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/TrackingManager.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/api/view/WayscopeValues.h"
#include "varmo/api/view/ZoneLinkInfo.h"
#include "varmo/api/view/ZoneManager.h"
#include "varmo/platform/Image.h"

namespace varmo::sdk {
namespace {

// A host can no more construct these than before: the argument lists their
// create takes, and none.
static_assert(!std::is_default_constructible_v<MapPoint>);
// The trait is evaluated as if from code unrelated to the class, so a constructor that is not
// accessible counts as absent. The check happens at compile time: if one of these lists became
// usable by hosts, this test would no longer build.
static_assert(!std::is_constructible_v<Polygon, Polygon::Ring, std::optional<std::vector<Polygon::Ring>>,
                                       std::uint64_t>);
static_assert(!std::is_constructible_v<Polyline, std::vector<platform::Point>, std::uint64_t>);
static_assert(!std::is_constructible_v<PolygonStyleSet, std::string>);
static_assert(
    !std::is_constructible_v<PolylineShapeOptions, std::optional<std::string>, std::string, std::int64_t>);
static_assert(!std::is_constructible_v<ShapeLayer, std::string, std::int64_t>);
static_assert(!std::is_constructible_v<RouteOptions, std::optional<std::string>, std::string, std::int64_t>);
static_assert(!std::is_constructible_v<Route, std::string, std::string>);
static_assert(!std::is_constructible_v<GuiComponentBase, std::string, GuiComponentType>);
static_assert(!std::is_constructible_v<GuiButton, std::string>);
static_assert(!std::is_constructible_v<InfoWindow, std::string>);
static_assert(!std::is_constructible_v<TextStyle, std::uint64_t, platform::Color, std::uint64_t,
                                       platform::Color, std::string, std::int64_t, float, float>);
static_assert(!std::is_constructible_v<Poi, std::string, std::string, bool, std::weak_ptr<ViewBase>>);
static_assert(!std::is_constructible_v<LabelLayer, LabelLayerOptions const&>);
// Where create can be called without arguments, default construction is the form to rule out, so
// these types use the other trait.
static_assert(!std::is_default_constructible_v<ScaleAnimationEffect>);
static_assert(!std::is_constructible_v<DropAnimationEffect, float>);
static_assert(!std::is_constructible_v<CameraUpdate, std::shared_ptr<CameraTransform>>);
static_assert(!std::is_default_constructible_v<ZoneLinkInfo>);
static_assert(!std::is_constructible_v<WaveAnimationData, float, float, float, float, std::int64_t>);
static_assert(!std::is_constructible_v<LabelManager, std::weak_ptr<ViewBase>,
                                       std::shared_ptr<MapLabelManagerProtocol>>);

// What one create allocated, and the object it made.
struct Made {
    // Holding the object as void const lets one struct serve all the types. The pointer still
    // destroys the object through its original type, and it keeps the object alive while its
    // address is compared with the recorded blocks.
    std::shared_ptr<void const> object;
    std::size_t objectSize = 0;
    // The blocks recorded while create ran, and so without those its arguments needed, provided
    // the case made them beforehand.
    std::vector<test::AllocatedBlock> blocks;
};

// Runs one create under the record. The create argument is called exactly once, which is why the
// cases may move their prepared arguments into it.
template <class Create>
Made made(Create create) {
    Made result;
    using Object = typename decltype(create())::element_type;
    // The type is taken from the return type of create inside decltype, which does not evaluate
    // the call, so nothing is constructed or allocated here. The size is that of the type create
    // returns, known at compile time.
    result.objectSize = sizeof(Object);
    // Only the create call and the assignment run inside the record. The assignment moves the
    // pointer into its void form and allocates nothing, so what is recorded belongs to create.
    result.blocks = test::BlocksOf([&] { result.object = create(); });
    return result;
}

// One row of a table. The type text only labels failures. A row that leaves stateBlocks at 0 says
// that the object's own block is the only one expected.
struct CreateCase {
    char const* type;
    // Makes the arguments, then the object through its create.
    std::function<Made()> make;
    // Blocks the constructor allocates for the object's own state.
    std::size_t stateBlocks = 0;
};

// Three points, enough to make the vector allocate its storage. A case calls this before the
// record starts, so that storage is not counted as long as the vector is moved and not copied.
std::vector<platform::Point> triangle() {
    return {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
}

// Values: known state, mostly none.
std::vector<CreateCase> valueCases() {
    // The rows come in two shapes. Where the arguments allocate nothing, the lambda goes straight
    // to made. Otherwise an outer lambda prepares them as locals and an inner one, run under the
    // record, passes them on. Building a shared point or a vector inside the inner lambda would
    // add its blocks to the count and fail the row.
    return {
        {"MapPoint", [] { return made([] { return MapPoint::create(127.0, 37.5); }); }},
        {"AreaRect",
         [] {
             // Each corner has a block of its own, allocated here and so outside the record. Only
             // the rectangle that takes them over is measured.
             auto sw = MapPoint::create(1.0, 2.0);
             auto ne = MapPoint::create(3.0, 4.0);
             return made([&] { return AreaRect::create(std::move(sw), std::move(ne)); });
         }},
        {"CameraPosition",
         [] {
             // As with the corners above, the target exists before the record starts, so the row
             // measures the position alone.
             auto target = MapPoint::create(1.0, 2.0);
             return made(
                 [&] { return CameraPosition::createWithZoomLevel(std::move(target), 15, 0.0, 0.0); });
         }},
        {"CameraTransform",
         [] { return made([] {
                  return CameraTransform::create({1.0, 2.0}, 3.0, 0.5, 0.25);
              }); }},
        {"CameraUpdate",
         [] {
             // The transform is a create of its own with a row of its own; making it here keeps
             // its block out of this row's count.
             auto transform = CameraTransform::create();
             return made([&] { return CameraUpdate::makeWithTransform(std::move(transform)); });
         }},
        {"ViewInfo",
         [] {
             return made(
                 [] { return ViewInfo::create("app", "map", ViewInfoType::Map, "info", true, false); });
         }},
        {"MapviewInfo",
         [] {
             auto at = MapPoint::create(1.0, 2.0);
             return made([&] { return MapviewInfo::create("map", "app", "info", std::move(at), 15, true); });
         }},
        {"WayscopeInfo",
         [] { return made([] { return WayscopeInfo::create("pano", "app", "info", true); }); }},
        {"WayscopeLookAt", [] { return made([] { return WayscopeLookAt::create(10.0, 5.0); }); }},
        {"PanoramaMarker", [] { return made([] { return PanoramaMarker::create(10.0, 5.0); }); }},
        {"ZoneLinkInfo", [] { return made([] { return ZoneLinkInfo::create(); }); }},

        {"Polygon",
         [] {
             // The move matters for the count. Moving the ring hands over its existing storage,
             // which leaves one block, the polygon's. Copying its three points would allocate a
             // second one, and 2 would not equal the expected 0 + 1.
             auto ring = triangle();
             return made([&] { return Polygon::create(std::move(ring), std::nullopt, 0); });
         }},
        {"MapPolygon",
         [] {
             // The ring holds shared pointers, so there are four allocations or more before the
             // record starts: one at least for each point and one for the vector. Moving the ring
             // passes on the vector's storage without touching the points.
             MapPolygon::Ring ring{MapPoint::create(0.0, 0.0), MapPoint::create(1.0, 0.0),
                                   MapPoint::create(0.0, 1.0)};
             return made([&] { return MapPolygon::create(std::move(ring), std::nullopt, 0); });
         }},
        {"Polyline",
         [] {
             auto line = triangle();
             return made([&] { return Polyline::create(std::move(line), 0); });
         }},
        {"MapPolyline",
         [] {
             // The element type is written out, and the two points are made before the vector
             // takes its pointers. The inner lambda then has only the line to move.
             std::vector<std::shared_ptr<MapPoint>> line{MapPoint::create(0.0, 0.0),
                                                         MapPoint::create(1.0, 1.0)};
             return made([&] { return MapPolyline::create(std::move(line), 0); });
         }},
        {"PerLevelPolygonStyle",
         [] {
             return made(
                 [] { return PerLevelPolygonStyle::create(platform::Color{}, 2, platform::Color{}, 0); });
         }},
        {"PolygonStyle",
         [] {
             // The vector's element type is deduced from the shared pointer that create returns,
             // so this is a vector with one style in it. Its storage and the style are both
             // allocated ahead of the record.
             std::vector styles{PerLevelPolygonStyle::create(platform::Color{}, 0)};
             return made([&] { return PolygonStyle::create(std::move(styles)); });
         }},
        {"PolygonStyleSet", [] { return made([] { return PolygonStyleSet::create("areas"); }); }},
        {"PerLevelPolylineStyle",
         [] { return made([] { return PerLevelPolylineStyle::create(platform::Color{}, 4, 0); }); }},
        {"PolylineStyle",
         [] {
             // Prepared in the same way as the polygon style: the per-level style and the vector
             // come first, then only the outer style is created under the record.
             std::vector styles{PerLevelPolylineStyle::create(platform::Color{}, 4, 0)};
             return made([&] { return PolylineStyle::create(std::move(styles)); });
         }},
        {"PolylineStyleSet", [] { return made([] { return PolylineStyleSet::create("lines"); }); }},
        // A local shape's options own the point its offsets start from.
        {"PolygonShapeOptions", [] { return made([] { return PolygonShapeOptions::create("areas", 1); }); },
         1},
        {"MapPolygonShapeOptions",
         [] { return made([] { return MapPolygonShapeOptions::create("s", "areas", 1); }); }},
        {"PolylineShapeOptions", [] { return made([] { return PolylineShapeOptions::create("lines", 1); }); },
         1},
        {"MapPolylineShapeOptions",
         [] { return made([] { return MapPolylineShapeOptions::create("s", "lines", 1); }); }},
        {"WaveAnimationData",
         [] { return made([] { return WaveAnimationData::create(1.0F, 0.0F, 1.0F, 2.0F, 10); }); }},
        {"WaveAnimationEffect", [] { return made([] { return WaveAnimationEffect::create(); }); }},

        {"PerLevelRouteStyle",
         [] { return made([] { return PerLevelRouteStyle::create(8, platform::Color{}, 0, -1); }); }},
        {"RouteStyle",
         [] {
             // A vector of one per-level style, moved in below; a copy would bring a second block
             // for the vector's storage.
             std::vector styles{PerLevelRouteStyle::create(8, platform::Color{}, 0, -1)};
             return made([&] { return RouteStyle::create(std::move(styles)); });
         }},
        {"RouteStyleSet", [] { return made([] { return RouteStyleSet::create("route"); }); }},
        {"RoutePattern",
         [] {
             // One pixel with its four bytes, made before the record. The image is passed below
             // without a move, so the row also requires that handing an image over allocates
             // nothing.
             auto image = platform::Image::fromPixels(1, 1, {1, 2, 3, 4});
             return made([&] { return RoutePattern::create(image, 10.0F, nullptr, false, false); });
         }},
        {"RouteSegment",
         [] {
             // Two points are enough for the vector to own storage, so an extra copy of it inside
             // create would show up as an additional block.
             std::vector<std::shared_ptr<MapPoint>> points{MapPoint::create(0.0, 0.0),
                                                           MapPoint::create(1.0, 1.0)};
             return made([&] { return RouteSegment::create(std::move(points), 0); });
         }},
        {"RouteOptions", [] { return made([] { return RouteOptions::create("r", "route", 1); }); }},

        {"TextStyle", [] { return made([] { return TextStyle::create(24, platform::Color{}); }); }},
        {"PoiTextLineStyle",
         [] {
             // The text style is a shared object with a row of its own above; here it is an
             // argument and is made in advance.
             auto text = TextStyle::create(24, platform::Color{});
             return made([&] { return PoiTextLineStyle::create(std::move(text)); });
         }},
        {"PoiTextStyle",
         [] {
             // A line style from the create without arguments, as its content has no bearing on
             // the count. The vector around it is moved, so the text style takes over storage that
             // already exists.
             std::vector lines{PoiTextLineStyle::create()};
             return made(
                 [&] { return PoiTextStyle::create(PoiTransition{}, false, false, std::move(lines)); });
         }},
        {"PoiIconStyle",
         [] {
             // The image is built outside the record here as well, because its pixels are not part
             // of the icon style's block.
             auto image = platform::Image::fromPixels(1, 1, {1, 2, 3, 4});
             return made([&] {
                 return PoiIconStyle::create(image, {0.5, 1.0}, PoiTransition{}, false, false, std::nullopt);
             });
         }},
        {"PerLevelPoiStyle",
         [] {
             // An empty list of lines will do, since this row measures only the per-level style
             // that receives the text style.
             auto text = PoiTextStyle::create(PoiTransition{}, false, false, {});
             return made([&] { return PerLevelPoiStyle::createWithTextStyle(std::move(text), 0.0F, 0); });
         }},
        {"PoiStyle",
         [] {
             // The vector is left empty, so its element type has to be written out; there is no
             // element to deduce it from. An empty vector has no storage, so this row does not
             // depend on the move.
             std::vector<std::shared_ptr<PerLevelPoiStyle>> styles;
             return made([&] { return PoiStyle::create("poi", std::move(styles)); });
         }},
        {"PerLevelWaveTextStyle",
         [] {
             auto text = TextStyle::create(24, platform::Color{});
             return made([&] { return PerLevelWaveTextStyle::create(std::move(text), 0); });
         }},
        {"WaveTextStyle",
         [] {
             // Empty for the same reason as in the label style above: the style's own block is
             // what counts.
             std::vector<std::shared_ptr<PerLevelWaveTextStyle>> styles;
             return made([&] { return WaveTextStyle::create("wave", std::move(styles)); });
         }},
        {"PoiText", [] { return made([] { return PoiText::create("Seoul", 0); }); }},
        {"PoiBadge",
         [] {
             // The badge gets its image by plain passing, like the route pattern, so its single
             // expected block leaves no room for a copy of the pixels.
             auto image = platform::Image::fromPixels(1, 1, {1, 2, 3, 4});
             return made([&] { return PoiBadge::create("b", image, {0.0, 0.0}, 0); });
         }},
        {"PoiOptions", [] { return made([] { return PoiOptions::create("poi"); }); }},
        {"WaveTextOptions", [] { return made([] { return WaveTextOptions::create("wave"); }); }},
        {"LabelLayerOptions",
         [] {
             return made([] {
                 // The arguments are enum values, a number and a one-letter name, so nothing has
                 // to be prepared and create can be called directly under the record.
                 return LabelLayerOptions::create("L", CompetitionType::All, CompetitionUnit::IconAndText,
                                                  OrderingType::Rank, 0);
             });
         }},
        {"LodLabelLayerOptions",
         [] {
             return made([] {
                 return LodLabelLayerOptions::create("L", CompetitionType::All, CompetitionUnit::IconAndText,
                                                     OrderingType::Rank, 0, 12.0F);
             });
         }},
        {"ScaleAnimationKeyFrame",
         [] {
             return made([] {
                 return ScaleAnimationKeyFrame::create({1.0F, 1.0F}, AnimationInterpolation{});
             });
         }},
        {"AlphaAnimationKeyFrame",
         [] { return made([] { return AlphaAnimationKeyFrame::create(0.5F, AnimationInterpolation{}); }); }},
        {"ScaleAlphaAnimationKeyFrame",
         [] {
             return made([] {
                 return ScaleAlphaAnimationKeyFrame::create({1.0F, 1.0F}, 0.5F, AnimationInterpolation{});
             });
         }},
        {"TransformAnimationKeyFrame",
         [] {
             return made([] {
                 // The position, rotation, scale and alpha arguments are plain values held in the
                 // key frame itself, which is why the row expects no block beyond the object's.
                 return TransformAnimationKeyFrame::create({0.0F, 0.0F}, 0.0F, {1.0F, 1.0F}, 1.0F,
                                                           AnimationInterpolation{});
             });
         }},
        {"TransformAnimationEffect", [] { return made([] { return TransformAnimationEffect::create(); }); }},
        {"ScaleAnimationEffect", [] { return made([] { return ScaleAnimationEffect::create(); }); }},
        {"AlphaAnimationEffect", [] { return made([] { return AlphaAnimationEffect::create(); }); }},
        {"ScaleAlphaAnimationEffect",
         [] { return made([] { return ScaleAlphaAnimationEffect::create(); }); }},
        {"DropAnimationEffect", [] { return made([] { return DropAnimationEffect::create(20.0F); }); }},
    };
}

// Handles of the engine's objects, over the recording bridges; no view.
std::vector<CreateCase> handleCases(doubles::RecordingMapEngine& engine) {
    // The lambdas that take the engine refer to the caller's object and not to this function's
    // parameter, so the rows stay usable after the return for as long as that engine lives. No row
    // sets stateBlocks, and the test of the handles does not read it.
    return {
        {"ShapeManager",
         [&] { return made([&] { return ShapeManager::create(std::weak_ptr<ViewBase>(), engine); }); }},
        {"ShapeLayer", [] { return made([] { return ShapeLayer::create("S", 0); }); }},
        {"PolygonShape",
         [] {
             // The options allocate blocks of their own, so they are made before the record. They
             // are passed as they are and not moved, and remain owned by this lambda until made
             // has returned.
             auto options = PolygonShapeOptions::create("areas", 0);
             return made([&] { return PolygonShape::create("S", "s", options); });
         }},
        {"MapPolygonShape", [] { return made([] { return MapPolygonShape::create("S", "s"); }); }},
        {"PolylineShape",
         [] {
             // The options are kept outside the record as for the polygon shape; only what
             // creating the handle itself allocates is of interest.
             auto options = PolylineShapeOptions::create("lines", 0);
             return made([&] { return PolylineShape::create("S", "s", options); });
         }},
        {"MapPolylineShape", [] { return made([] { return MapPolylineShape::create("S", "s"); }); }},
        {"ShapeAnimator",
         [&] {
             return made([&] { return ShapeAnimator::create(std::weak_ptr<ViewBase>(), "a", false, false); });
         }},
        {"DimScreen", [&] { return made([&] { return DimScreen::create("map", engine); }); }},

        {"RouteManager",
         [&] { return made([&] { return RouteManager::create(std::weak_ptr<ViewBase>(), engine); }); }},
        {"RouteLayer", [] { return made([] { return RouteLayer::create("R", 0); }); }},
        {"Route", [] { return made([] { return Route::create("r", "R"); }); }},

        {"GuiManager",
         [&] { return made([&] { return GuiManager::create(std::weak_ptr<ViewBase>(), engine); }); }},
        {"SpriteGuiLayer",
         [&] { return made([&] { return SpriteGuiLayer::create(engine.gui, std::weak_ptr<ViewBase>()); }); }},
        {"InfoWindowLayer",
         [&] {
             // The two layers are given the engine's gui member directly, whereas the managers are
             // given the engine.
             return made([&] { return InfoWindowLayer::create(engine.gui, std::weak_ptr<ViewBase>()); });
         }},
        {"SpriteGui", [] { return made([] { return SpriteGui::create("g"); }); }},
        {"InfoWindow", [] { return made([] { return InfoWindow::create("w"); }); }},
        {"InfoWindowAnimator",
         [&] { return made([&] { return InfoWindowAnimator::create(std::weak_ptr<ViewBase>(), "a"); }); }},
        {"GuiComponentBase", [] { return made([] { return GuiComponentBase::create(); }); }},
        {"GuiComponentGroup", [] { return made([] { return GuiComponentGroup::create(); }); }},
        {"GuiLayout", [] { return made([] { return GuiLayout::create("c"); }); }},
        {"GuiText", [] { return made([] { return GuiText::create("c"); }); }},
        {"GuiImage", [] { return made([] { return GuiImage::create("c"); }); }},
        {"GuiButton", [] { return made([] { return GuiButton::create("c"); }); }},
        {"GuiAnimatedImage", [] { return made([] { return GuiAnimatedImage::create("c"); }); }},

        {"LabelManager",
         [&] { return made([&] { return LabelManager::create(std::weak_ptr<ViewBase>(), engine); }); }},
        {"LabelLayer",
         [] {
             // create takes the options by value access through the pointer, so the options object
             // must stay alive during the call; this local sees to that.
             auto options = LabelLayerOptions::create("L", CompetitionType::All, CompetitionUnit::IconAndText,
                                                      OrderingType::Rank, 0);
             return made([&] { return LabelLayer::create(*options); });
         }},
        {"LodLabelLayer",
         [] {
             // The same arguments as for the plain layer with one number more, 12.0F, which the
             // level-of-detail options need.
             auto options = LodLabelLayerOptions::create(
                 "L", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0, 12.0F);
             return made([&] { return LodLabelLayer::create(*options); });
         }},
        {"Poi",
         [&] { return made([&] { return Poi::create("L", "p", false, std::weak_ptr<ViewBase>()); }); }},
        {"LodPoi",
         [&] { return made([&] { return LodPoi::create("L", "p", false, std::weak_ptr<ViewBase>()); }); }},
        {"WaveText",
         [&] { return made([&] { return WaveText::create("L", "w", std::weak_ptr<ViewBase>()); }); }},
        {"PoiAnimator",
         [&] { return made([&] { return PoiAnimator::create(std::weak_ptr<ViewBase>(), "a"); }); }},

        {"TrackingManager",
         [&] { return made([&] { return TrackingManager::create(std::weak_ptr<ViewBase>(), engine); }); }},
        {"ZoneManager",
         [&] { return made([&] { return ZoneManager::create(std::weak_ptr<ViewBase>(), engine); }); }},
    };
}

// The block that holds the object, or none.
test::AllocatedBlock const* blockOf(Made const& made) {
    // The blocks are searched because a constructor may allocate others for its state, before or
    // after the object's own, so the position in the list says nothing. The whole range of the
    // object must lie inside the block. Comparing start addresses would not do, since the count
    // may be stored in front of the object.
    for (auto const& block : made.blocks) {
        if (block.holds(made.object.get(), made.objectSize)) {
            return &block;
        }
    }
    // This is reached when the object was not allocated during the record, for example if create
    // handed out an instance that existed already. The pointer returned otherwise points into
    // made.blocks and is valid only as long as that vector is.
    return nullptr;
}

// The checks go from the general to the particular, and the two assertions guard what follows:
// without an object there is no address to look for, and without a block there is no size to read.
// A failed assertion leaves this helper but not the test that called it.
void expectOneBlockWithItsCount(Made const& made) {
    ASSERT_NE(made.object, nullptr);
    auto const* block = blockOf(made);
    ASSERT_NE(block, nullptr) << "the object is in no block its create allocated";
    // The comparison is strict on purpose. An object of 48 bytes allocated on its own asks for a
    // block of 48, which is not greater than 48 and fails; together with its count it needs more
    // than 48 and passes.
    EXPECT_GT(block->size, made.objectSize) << "the shared count is not in the object's block";
}

// Adds an exact count to the check of the block. An allocation that a constructor starts to make,
// or an argument that begins to be copied, fails here even though the object and its count still
// share a block.
TEST(SdkCreateAllocation, ValueAndItsCountAreOneBlock) {
    for (auto const& c : valueCases()) {
        // The checks in the helper fail at the same lines for all the rows, so the trace is what
        // tells which type was at fault.
        SCOPED_TRACE(c.type);
        auto const result = c.make();
        expectOneBlockWithItsCount(result);
        // The one added is the object's own block. For MapPoint this gives 0 + 1, a single block;
        // for PolygonShapeOptions, whose row states one block of state, it gives 1 + 1.
        EXPECT_EQ(result.blocks.size(), c.stateBlocks + 1);
    }
}

// The number of blocks is left out of the check here, so a handle whose constructor begins to
// allocate more state still passes as long as its own block also holds the count.
TEST(SdkCreateAllocation, HandleAndItsCountAreOneBlock) {
    // Declared outside the loop so that it outlives the rows, whose lambdas refer to it, and the
    // handles made over it.
    doubles::RecordingMapEngine engine;
    for (auto const& c : handleCases(engine)) {
        SCOPED_TRACE(c.type);
        // The result is a temporary that lives until the check has returned, so the block pointer
        // used inside stays valid, and the handle is released before the next row makes its own.
        expectOneBlockWithItsCount(c.make());
    }
}

}  // namespace
}  // namespace varmo::sdk
