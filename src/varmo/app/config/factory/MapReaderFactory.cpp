#include "varmo/app/config/factory/MapReaderFactory.h"

#include <utility>

#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToStyleResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"
#include "varmo/geometry/factory/ShapeReaderFactory.h"
#include "varmo/geometry/reader/FlatTileGridTypeReaderToShape.h"
#include "varmo/geometry/reader/ImageTypeReaderToTileShape.h"
#include "varmo/geometry/reader/M6gTypeReaderToShape.h"
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"
#include "varmo/scene/layer/IW8qLayer.h"

namespace varmo::app::config::factory {

namespace {

// Every layer's reader is registered under the layer id; the POI reader's
// content type is its own ("label") whatever the layer.
std::shared_ptr<content::reader::ITypeReader> makeW8qReader(
    app::config::builder::ReaderRequest const& request) {
    return MapReaderFactory::CreateW8qTypeReaderToShape(request.view, request.layer,
                                                        content::ContentType(request.layerData.id),
                                                        request.layerData.type, request.layerData.emptyColor);
}

std::shared_ptr<content::reader::ITypeReader> makePoiReader(
    app::config::builder::ReaderRequest const& request) {
    return geometry::factory::ShapeReaderFactory::CreatePoiTypeReaderToShape(
        request.view, content::ContentType(request.layerData.id));
}

std::shared_ptr<content::reader::ITypeReader> makeM6gReader(
    app::config::builder::ReaderRequest const& request) {
    return geometry::factory::ShapeReaderFactory::CreateM6gTypeReaderToShape(
        request.view, content::ContentType(request.layerData.id));
}

std::shared_ptr<content::reader::ITypeReader> makeM6bReader(
    app::config::builder::ReaderRequest const& request) {
    return MapReaderFactory::CreateM6bTypeReaderToShape(request.view, request.image,
                                                        content::ContentType(request.layerData.id));
}

// Both ground keys: the request holds the placeholder in the layer's empty
// colour and the flag ("normal_map_to_wtm_2d_terrain_shape" gets it false).
std::shared_ptr<content::reader::ITypeReader> makeGroundTileReader(
    app::config::builder::ReaderRequest const& request) {
    return MapReaderFactory::CreateImageTypeReaderToTerrainTileShape(
        request.view, request.image, content::ContentType(request.layerData.id), request.flag);
}

// The table is a function-local static of the configuration library, so it
// exists whenever this runs.
[[maybe_unused]] bool const keysRegistered = [] {
    MapReaderFactory::RegisterReaderKeys();
    return true;
}();

}  // namespace

void MapReaderFactory::RegisterReaderKeys() {
    using app::config::builder::ReaderKeyTable;
    ReaderKeyTable::Register("w8q_to_shape", &makeW8qReader);
    ReaderKeyTable::Register("json_to_poi_shape", &makePoiReader);
    ReaderKeyTable::Register("m6g_to_shape", &makeM6gReader);
    ReaderKeyTable::Register("m6b_to_shape", &makeM6bReader);
    ReaderKeyTable::Register("image_to_wtm_2d_terrain_shape", &makeGroundTileReader);
    ReaderKeyTable::Register("normal_map_to_wtm_2d_terrain_shape", &makeGroundTileReader);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToViewResult(
    view::IRenderView* view, content::ContentType const& contentType) {
    return std::make_shared<app::config::reader::JsonTypeReaderToViewResult>(view, contentType);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToMetalMapViewResult(
    view::IRenderView* view, content::ContentType const& contentType) {
    return std::make_shared<app::config::reader::JsonTypeReaderToMetalMapViewResult>(view, contentType);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToStyleResult(
    view::IRenderView* view, content::ContentType const& contentType, app::DeviceType deviceType) {
    return std::make_shared<app::config::reader::JsonTypeReaderToStyleResult>(view, contentType, deviceType);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateW8qTypeReaderToShape(
    view::IRenderView* view, std::shared_ptr<scene::layer::ILayer> const& layer,
    content::ContentType const& contentType, std::string const& layerType, image::Color color) {
    return std::make_shared<geometry::reader::W8qTypeReaderToTileShape>(
        view, std::dynamic_pointer_cast<scene::layer::IW8qLayer>(layer), contentType, layerType, color);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateM6bTypeReaderToShape(
    view::IRenderView* view, std::shared_ptr<image::ImageData> const& image,
    content::ContentType const& contentType) {
    return std::make_shared<geometry::reader::M6bTypeReaderToShape>(view, image, contentType);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateImageTypeReaderToTerrainTileShape(
    view::IRenderView* view, std::shared_ptr<image::ImageData> const& image,
    content::ContentType const& contentType, bool pack) {
    return std::make_shared<geometry::reader::ImageTypeReaderToTileShape>(view, image, pack, contentType);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateImageTypeReaderToOverlayTileShape(
    view::IRenderView* view, std::shared_ptr<image::ImageData> const& baseImage,
    std::shared_ptr<image::ImageData> const& overlayImage, content::ContentType const& contentType) {
    return std::make_shared<geometry::reader::ImageTypeReaderToOverlayTileShape>(view, baseImage,
                                                                                 overlayImage, contentType);
}

std::shared_ptr<content::reader::ITypeReader> MapReaderFactory::CreateFlatTileGridTypeReaderToShape(
    view::IRenderView* view, content::ContentType const& contentType, std::string lineStyleName,
    std::string labelStyleName) {
    return std::make_shared<geometry::reader::FlatTileGridTypeReaderToShape>(
        view, contentType, std::move(lineStyleName), std::move(labelStyleName));
}

}  // namespace varmo::app::config::factory
