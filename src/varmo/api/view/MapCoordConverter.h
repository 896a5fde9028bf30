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
/// std::logic_error while no converter is registered.
class MapCoordConverter {
public:
    MapCoordConverter() = delete;

    static CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs) {
        return PublicCoordConverter::registered().fromWGS84ToVarmo(wgs);
    }
    static GeoCoordinate fromVarmoToWGS84(CartesianCoordinate varmo) {
        return PublicCoordConverter::registered().fromVarmoToWGS84(varmo);
    }
    static CartesianCoordinate fromWGS84ToWTM(GeoCoordinate wgs) {
        return PublicCoordConverter::registered().fromWGS84ToWTM(wgs);
    }
    static GeoCoordinate fromWTMToWGS84(CartesianCoordinate wtm) {
        return PublicCoordConverter::registered().fromWTMToWGS84(wtm);
    }
    static CartesianCoordinate fromWTMToVarmo(CartesianCoordinate wtm) {
        return PublicCoordConverter::registered().fromWTMToVarmo(wtm);
    }
    static CartesianCoordinate fromVarmoToWTM(CartesianCoordinate varmo) {
        return PublicCoordConverter::registered().fromVarmoToWTM(varmo);
    }
    static CartesianCoordinate fromWTMToQuarn(CartesianCoordinate wtm) {
        return PublicCoordConverter::registered().fromWTMToQuarn(wtm);
    }
    static CartesianCoordinate fromQuarnToWTM(CartesianCoordinate quarn) {
        return PublicCoordConverter::registered().fromQuarnToWTM(quarn);
    }
    static GeoCoordinate fromQuarnToWGS84(CartesianCoordinate quarn) {
        return PublicCoordConverter::registered().fromQuarnToWGS84(quarn);
    }
    static CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate quarn) {
        return PublicCoordConverter::registered().fromQuarnToVarmo(quarn);
    }
    static CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate wgs) {
        return PublicCoordConverter::registered().fromWGS84ToQuarn(wgs);
    }
    static CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate varmo) {
        return PublicCoordConverter::registered().fromVarmoToQuarn(varmo);
    }
};

}  // namespace varmo::sdk
