#pragma once

#include "varmo/api/view/Coordinates.h"

namespace varmo::sdk {

/// The conversions between WGS84, WTM (EPSG:5181), Quarn (WTM × 2.5) and the
/// engine's planar metres (EPSG:3857, "Varmo"). The bridge's converter
/// implements them and registers with PublicCoordConverter.
class QMCoordConverterProtocol {
public:
    virtual ~QMCoordConverterProtocol() = default;

    virtual CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs) = 0;
    virtual GeoCoordinate fromVarmoToWGS84(CartesianCoordinate varmo) = 0;
    virtual CartesianCoordinate fromWGS84ToWTM(GeoCoordinate wgs) = 0;
    virtual GeoCoordinate fromWTMToWGS84(CartesianCoordinate wtm) = 0;
    virtual CartesianCoordinate fromWTMToVarmo(CartesianCoordinate wtm) = 0;
    virtual CartesianCoordinate fromVarmoToWTM(CartesianCoordinate varmo) = 0;
    virtual CartesianCoordinate fromWTMToQuarn(CartesianCoordinate wtm) = 0;
    virtual CartesianCoordinate fromQuarnToWTM(CartesianCoordinate quarn) = 0;
    virtual GeoCoordinate fromQuarnToWGS84(CartesianCoordinate quarn) = 0;
    virtual CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate quarn) = 0;
    virtual CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate wgs) = 0;
    virtual CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate varmo) = 0;
};

}  // namespace varmo::sdk
