#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/app/event/MapLabelAppEvent.h"
#include "varmo/app/event/MapObjectAppEvent.h"
#include "varmo/app/event/MapZoneAppEvent.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/panorama/data/PanoramaResultBase.h"

namespace varmo::test::appevent {
namespace {

using varmo::app::event::MapLabelAppEvent;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;

TEST(AppEventRecord, LabelClearEmptiesTheListsAndKeepsTheScreenPoint) {
    MapLabelAppEvent record;
    record.setScreenPoint(Vector2(7, 9));
    record.addId("a");
    record.addGroupId("g");
    record.addPosition(Vector3(1, 2, 3));
    record.addPixelOffset(MapLabelAppEvent::Vector2f(4, 5));
    record.addName("n");
    record.addType("t");
    EXPECT_EQ(record.getCount(), 1u);
    EXPECT_FLOAT_EQ(record.getPixelOffset(0).y, 5.0f);
    EXPECT_THROW(record.getPixelOffset(1), std::out_of_range);

    record.clear();
    EXPECT_EQ(record.getCount(), 0u);
    EXPECT_THROW(record.getPixelOffset(0), std::out_of_range);
    EXPECT_EQ(record.getScreenPoint(), Vector2(7, 9));
}

TEST(AppEventRecord, TerrainClearKeepsScreenPointAndLayerName) {
    varmo::app::event::MapTerrainAppEvent record;
    record.setScreenPoint(Vector2(1, 2));
    record.setLayerName("ground");
    record.addId("c");
    record.addImpactPosition(Vector3(1, 1, 1));
    record.addName("road");
    record.clear();
    EXPECT_EQ(record.getCount(), 0u);
    EXPECT_EQ(record.getLayerName(), "ground");
    EXPECT_EQ(record.getScreenPoint(), Vector2(1, 2));
}

TEST(AppEventRecord, ZoneClearKeepsTheLinkInfos) {
    varmo::app::event::MapZoneAppEvent record;
    record.zoneType = "zone";
    record.zoneId = "Z";
    record.zoneDetailId = "D";
    record.zoneDetails = {"B1"};
    record.zoneLinkInfos["up"] = {{"Z2", "D2"}};
    record.clear();
    EXPECT_TRUE(record.zoneType.empty());
    EXPECT_TRUE(record.zoneId.empty());
    EXPECT_TRUE(record.zoneDetailId.empty());
    EXPECT_TRUE(record.zoneDetails.empty());
    ASSERT_EQ(record.zoneLinkInfos.count("up"), 1u);
    EXPECT_EQ(record.zoneLinkInfos["up"].at(0).detailId, "D2");
}

TEST(AppEventRecord, PhotoPositionGoesThroughGeographicCoordinatesToMapMetres) {
    // Seoul City Hall, a point of Busan and the projection's origin.
    for (Vector2 const planar :
         {Vector2(198056.0, 451897.0), Vector2(385000.0, 185000.0), Vector2(200000.0, 500000.0)}) {
        auto const converted = panorama::data::PanoramaResultBase::photoXYto3857(planar.x, planar.y);
        EXPECT_EQ(converted.z, 0.0);
        math::coords::GeoCoords2 back{0.0, 0.0};
        back.from3857(Vector2(converted.x, converted.y));
        auto const round = back.to5181();
        EXPECT_NEAR(round.x, planar.x, 1e-4);
        EXPECT_NEAR(round.y, planar.y, 1e-4);
    }
    // The origin of EPSG:5181 lies at 127 E, 38 N.
    auto const origin = panorama::data::PanoramaResultBase::photoXYto3857(200000.0, 500000.0);
    math::coords::GeoCoords2 geo{0.0, 0.0};
    geo.from3857(Vector2(origin.x, origin.y));
    EXPECT_NEAR(geo.toDegreeLonLat().x, 127.0, 1e-9);
    EXPECT_NEAR(geo.toDegreeLonLat().y, 38.0, 1e-9);
}

}  // namespace
}  // namespace varmo::test::appevent
