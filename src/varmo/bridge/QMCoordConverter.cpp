#include "varmo/bridge/QMCoordConverter.h"

#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace varmo::bridge {

using math::DegToRad;
using math::RadToDeg;
using math::coords::GeoCoords2;
using CartesianCoordinate = QMCoordConverter::CartesianCoordinate;
using GeoCoordinate = QMCoordConverter::GeoCoordinate;

QMCoordConverter::Vector2 QMCoordConverter::to5181(double longitude, double latitude) {
    return GeoCoords2{longitude * DegToRad, latitude * DegToRad}.to5181();
}

CartesianCoordinate QMCoordConverter::fromWGS84ToVarmo(GeoCoordinate wgs) {
    Vector2 const p = to3857(wgs.longitude, wgs.latitude);
    return {p.x, p.y};
}

GeoCoordinate QMCoordConverter::fromVarmoToWGS84(CartesianCoordinate varmo) {
    Vector2 const p = to4326(varmo.x, varmo.y);
    return {p.x, p.y};
}

CartesianCoordinate QMCoordConverter::fromWGS84ToWTM(GeoCoordinate wgs) {
    Vector2 const p = to5181(wgs.longitude, wgs.latitude);
    return {p.x, p.y};
}

GeoCoordinate QMCoordConverter::fromWTMToWGS84(CartesianCoordinate wtm) {
    GeoCoords2 geo{};
    geo.from5181({wtm.x, wtm.y});
    return {geo.longitude * RadToDeg, geo.latitude * RadToDeg};
}

CartesianCoordinate QMCoordConverter::fromWTMToVarmo(CartesianCoordinate wtm) {
    GeoCoords2 geo{};
    geo.from5181({wtm.x, wtm.y});
    Vector2 const p = geo.to3857();
    return {p.x, p.y};
}

CartesianCoordinate QMCoordConverter::fromVarmoToWTM(CartesianCoordinate varmo) {
    GeoCoords2 geo{};
    geo.from3857({varmo.x, varmo.y});
    Vector2 const p = geo.to5181();
    return {p.x, p.y};
}

CartesianCoordinate QMCoordConverter::fromQuarnToWTM(CartesianCoordinate quarn) {
    return {quarn.x * 0.4, quarn.y * 0.4};
}

CartesianCoordinate QMCoordConverter::fromWTMToQuarn(CartesianCoordinate wtm) {
    return {wtm.x * 2.5, wtm.y * 2.5};
}

GeoCoordinate QMCoordConverter::fromQuarnToWGS84(CartesianCoordinate quarn) {
    return fromWTMToWGS84(fromQuarnToWTM(quarn));
}

CartesianCoordinate QMCoordConverter::fromQuarnToVarmo(CartesianCoordinate quarn) {
    return fromWTMToVarmo(fromQuarnToWTM(quarn));
}

CartesianCoordinate QMCoordConverter::fromWGS84ToQuarn(GeoCoordinate wgs) {
    return fromWTMToQuarn(fromWGS84ToWTM(wgs));
}

CartesianCoordinate QMCoordConverter::fromVarmoToQuarn(CartesianCoordinate varmo) {
    return fromWGS84ToQuarn(fromVarmoToWGS84(varmo));
}

}  // namespace varmo::bridge
