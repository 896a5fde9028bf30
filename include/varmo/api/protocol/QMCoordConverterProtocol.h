#pragma once

#include "varmo/api/view/Coordinates.h"

namespace varmo::sdk {

/// The conversions between WGS84, WTM (EPSG:5181), Quarn (WTM × 2.5) and the
/// engine's planar metres (EPSG:3857, "Varmo"). The bridge's converter
/// implements them and registers with PublicCoordConverter. Geographic
/// coordinates are degrees, planar ones metres (Quarn: WTM metres × 2.5).
/// The bridge's conversions keep no state and check nothing: any thread may
/// call them, and a value that is not finite gives a value that is not
/// finite.
class QMCoordConverterProtocol {
public:
    virtual ~QMCoordConverterProtocol() = default;

    /// WGS84 and the engine's EPSG:3857 metres.
    ///@{
    virtual CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs) = 0;
    virtual GeoCoordinate fromVarmoToWGS84(CartesianCoordinate varmo) = 0;
    ///@}
    /// WGS84 and WTM (EPSG:5181 metres).
    ///@{
    virtual CartesianCoordinate fromWGS84ToWTM(GeoCoordinate wgs) = 0;
    virtual GeoCoordinate fromWTMToWGS84(CartesianCoordinate wtm) = 0;
    ///@}
    /// WTM and EPSG:3857, through the geographic coordinates.
    ///@{
    virtual CartesianCoordinate fromWTMToVarmo(CartesianCoordinate wtm) = 0;
    virtual CartesianCoordinate fromVarmoToWTM(CartesianCoordinate varmo) = 0;
    ///@}
    /// WTM × 2.5 and back (× 0.4).
    ///@{
    virtual CartesianCoordinate fromWTMToQuarn(CartesianCoordinate wtm) = 0;
    virtual CartesianCoordinate fromQuarnToWTM(CartesianCoordinate quarn) = 0;
    ///@}
    /// Quarn to and from the other systems, through WTM (and, from EPSG:3857,
    /// through WGS84 first); the results are bit for bit those of the steps.
    ///@{
    virtual GeoCoordinate fromQuarnToWGS84(CartesianCoordinate quarn) = 0;
    virtual CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate quarn) = 0;
    virtual CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate wgs) = 0;
    virtual CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate varmo) = 0;
    ///@}
};

}  // namespace varmo::sdk
