#pragma once

#include <memory>

#include "varmo/api/protocol/QMCoordConverterProtocol.h"
#include "varmo/api/view/Coordinates.h"

namespace varmo::sdk {

/// The process-wide converter slot. The bridge registers its converter before
/// the host's first call; a later registration replaces the earlier one.
class PublicCoordConverter {
public:
    PublicCoordConverter() = delete;

    /// An empty converter is refused: the slot, once filled, stays filled.
    /// Replaced converters are kept alive until the process ends, so a
    /// conversion running on another thread never loses its converter.
    static void registerType(std::shared_ptr<QMCoordConverterProtocol> converter);
    /// Registers the converter only while none is: the bridge's default,
    /// which leaves a host's own registration in place.
    static void registerDefault(std::shared_ptr<QMCoordConverterProtocol> converter);

    /// The registered converter; throws std::logic_error "coordinate converter
    /// not registered" while the slot is empty.
    static QMCoordConverterProtocol& registered();
};

/// The public conversions: each forwards to the registered converter's
/// operation of the same name, argument and answer unchanged. Throws
/// std::logic_error while no converter is registered (a container registers
/// the bridge's; bridge::registerPublicServices() does so without one). With
/// the bridge's converter: WGS84 is degrees, "Varmo" the engine's EPSG:3857
/// metres, "WTM" EPSG:5181 metres and "Quarn" WTM metres × 2.5; nothing is
/// checked (NaN in, NaN out), and any thread may convert.
class MapCoordConverter {
public:
    MapCoordConverter() = delete;

    /// WGS84 degrees to EPSG:3857 metres.
    static CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs) {
        return PublicCoordConverter::registered().fromWGS84ToVarmo(wgs);
    }
    /// EPSG:3857 metres to WGS84 degrees.
    static GeoCoordinate fromVarmoToWGS84(CartesianCoordinate varmo) {
        return PublicCoordConverter::registered().fromVarmoToWGS84(varmo);
    }
    /// WGS84 degrees to EPSG:5181 metres.
    static CartesianCoordinate fromWGS84ToWTM(GeoCoordinate wgs) {
        return PublicCoordConverter::registered().fromWGS84ToWTM(wgs);
    }
    /// EPSG:5181 metres to WGS84 degrees.
    static GeoCoordinate fromWTMToWGS84(CartesianCoordinate wtm) {
        return PublicCoordConverter::registered().fromWTMToWGS84(wtm);
    }
    /// EPSG:5181 metres to EPSG:3857 metres.
    static CartesianCoordinate fromWTMToVarmo(CartesianCoordinate wtm) {
        return PublicCoordConverter::registered().fromWTMToVarmo(wtm);
    }
    /// EPSG:3857 metres to EPSG:5181 metres.
    static CartesianCoordinate fromVarmoToWTM(CartesianCoordinate varmo) {
        return PublicCoordConverter::registered().fromVarmoToWTM(varmo);
    }
    /// EPSG:5181 metres times 2.5.
    static CartesianCoordinate fromWTMToQuarn(CartesianCoordinate wtm) {
        return PublicCoordConverter::registered().fromWTMToQuarn(wtm);
    }
    /// Quarn units times 0.4: EPSG:5181 metres.
    static CartesianCoordinate fromQuarnToWTM(CartesianCoordinate quarn) {
        return PublicCoordConverter::registered().fromQuarnToWTM(quarn);
    }
    /// Quarn units to WGS84 degrees, through WTM.
    static GeoCoordinate fromQuarnToWGS84(CartesianCoordinate quarn) {
        return PublicCoordConverter::registered().fromQuarnToWGS84(quarn);
    }
    /// Quarn units to EPSG:3857 metres, through WTM.
    static CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate quarn) {
        return PublicCoordConverter::registered().fromQuarnToVarmo(quarn);
    }
    /// WGS84 degrees to Quarn units, through WTM.
    static CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate wgs) {
        return PublicCoordConverter::registered().fromWGS84ToQuarn(wgs);
    }
    /// EPSG:3857 metres to Quarn units, through WGS84 and WTM.
    static CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate varmo) {
        return PublicCoordConverter::registered().fromVarmoToQuarn(varmo);
    }
};

}  // namespace varmo::sdk
