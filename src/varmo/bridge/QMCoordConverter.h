#pragma once

#include "varmo/api/view/Coordinates.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace varmo::bridge {

// The conversions between WGS84 degrees, the engine's EPSG:3857 metres
// ("Varmo"), EPSG:5181 metres ("WTM") and WTM × 2.5 ("Quarn"). Composite
// conversions go through the steps named beside them, each through this
// class, so that their results are bit for bit those of the steps.
class QMCoordConverter {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using GeoCoordinate = sdk::GeoCoordinate;
    using CartesianCoordinate = sdk::CartesianCoordinate;

    QMCoordConverter() = delete;

    // Inline: the public layer may convert every point of a shape.
    static Vector2 to3857(double longitude, double latitude) {
        return math::coords::GeoCoords2{longitude * math::DegToRad, latitude * math::DegToRad}.to3857();
    }
    // A host point, read now: a change the host made after its call counts.
    static Vector2 to3857(sdk::MapPoint const& point) {
        auto const wgs = point.wgsCoord();
        return to3857(wgs.longitude, wgs.latitude);
    }
    static Vector2 to4326(double x, double y) {
        math::coords::GeoCoords2 geo{};
        geo.from3857({x, y});
        return {geo.longitude * math::RadToDeg, geo.latitude * math::RadToDeg};
    }
    static Vector2 to5181(double longitude, double latitude);

    static CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs);
    static GeoCoordinate fromVarmoToWGS84(CartesianCoordinate varmo);
    static CartesianCoordinate fromWGS84ToWTM(GeoCoordinate wgs);
    static GeoCoordinate fromWTMToWGS84(CartesianCoordinate wtm);
    static CartesianCoordinate fromWTMToVarmo(CartesianCoordinate wtm);
    static CartesianCoordinate fromVarmoToWTM(CartesianCoordinate varmo);
    static CartesianCoordinate fromQuarnToWTM(CartesianCoordinate quarn);
    static CartesianCoordinate fromWTMToQuarn(CartesianCoordinate wtm);
    // Through WTM.
    static GeoCoordinate fromQuarnToWGS84(CartesianCoordinate quarn);
    // Through WTM.
    static CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate quarn);
    // Through WTM.
    static CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate wgs);
    // Through WGS84, then WTM.
    static CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate varmo);
};

}  // namespace varmo::bridge
