/*
 * Decodes the fixed header of a W8 tile and picks the chunk group that builds its shape data. The
 * constructor gathers what depends on the view: the tile's centre and scale and two styles sets.
 * The import then checks the header, packs those values into a ChunkOption and dispatches first on
 * the kind byte, then on the coordinate type. Each pair of the two selects one template instance,
 * whose build call reads the rest of the bytes. Null is the answer for a tile that is unplaced or
 * whose header is not recognised.
 */
#include "varmo/geometry/serialization/w8q/W8qImporter.h"

#include <cstdint>
#include <exception>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/Uri.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/serialization/w8q/RasterMeshChunkGroupT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/serialization/w8q/VectorChunkGroupT.h"
#include "varmo/geometry/serialization/w8q/VectorMeshChunkGroupT.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::serialization::w8q {

namespace {

// These values are read from the tile's bytes, so they are part of the format and cannot be
// renumbered.
enum TileKind : std::uint8_t { KindVector = 10, KindVectorMesh = 20, KindRasterMesh = 30 };
enum CoordinateType : std::uint8_t { CoordinateInt8 = 1, CoordinateInt16 = 2, CoordinateFloat = 5 };

}  // namespace

// Any manager along the way may be absent. Without a terrain or tile system the tile stays
// unplaced and its import gives null; without a style manager the set stays null and is passed on
// as such.
W8qImporter::W8qImporter(view::IRenderView const& view, scene::terrain::TileKey const& key, std::string name)
    : _view(&view), _key(key), _name(std::move(name)) {
    auto const& sceneManager = view.getSceneManager();
    auto const terrain = sceneManager ? sceneManager->getTerrain() : nullptr;
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    int const level = scene::terrain::GetLevel(key);
    if (tiles && level >= 0) {
        // The quadtree systems check the level against their table and throw
        // past it; a tile outside the table is not placed.
        try {
            _levelScale = tiles->getTileInfoPerLevel(level).scale;
            _center = tiles->getTileCenter(key);
            // Set last: if the centre lookup throws after the scale was stored, the tile still
            // counts as unplaced and the stored scale is not used.
            _placed = true;
        } catch (std::exception const&) {
            _placed = false;
        }
    }
    auto const& geometry = view.getGeometryManager();
    auto const styleManager = geometry ? geometry->getStyleManager() : nullptr;
    if (styleManager) {
        _styles = styleManager->getStylesSet(_name);
    }
    auto const labelStyleManager = geometry ? geometry->getLabelStyleManager() : nullptr;
    if (labelStyleManager) {
        _labelStyles = labelStyleManager->getStylesSet(_name);
    }
}

std::string W8qImporter::_describe() const {
    return "w8q tile " + _name + " L:" + common::StringUtils::ToString(scene::terrain::GetLevel(_key), 0) +
           ", R:" + common::StringUtils::ToString(scene::terrain::GetRow(_key), 0) +
           ", C:" + common::StringUtils::ToString(scene::terrain::GetColumn(_key), 0);
}

// The header is read strictly in order, since each read moves the position on. For example 'W',
// '8', a version, 20, a reserved byte and 2 lead to _makeVectorMesh and there to the int16 group
// with float values.
std::shared_ptr<IShapeData> W8qImporter::_doImport(std::shared_ptr<base::container::ByteArray> const& bytes,
                                                   std::shared_ptr<base::io::Uri> const& uri) {
    if (!bytes) {
        return nullptr;
    }
    // Kept only so that _refuse can name the source in its log line.
    _address = uri ? uri->getUri() : std::string();
    base::container::ByteArray* const data = bytes.get();
    std::string magic;
    data->readUTF8Bytes(&magic, 2);
    // The version is stepped over, not compared, so tiles of every version take the same path.
    data->readUint8();
    if (magic != "W8") {
        return nullptr;
    }
    if (data->getAvailLength() < 2) {
        return nullptr;
    }
    std::uint8_t const kind = data->readUint8();
    // The constructor cannot answer null, so a tile without centre and scale is turned away here,
    // before any chunk is read.
    if (!_placed) {
        common::log2Error(common::kTagCore, "%s, w8q tile outside the tile system. L:%d, R:%d, C:%d", _name.c_str(),
                          scene::terrain::GetLevel(_key), scene::terrain::GetRow(_key),
                          scene::terrain::GetColumn(_key));
        return nullptr;
    }
    data->readUint8();
    ChunkOption option;
    option.coordinateType = data->readUint8();
    option.position = _center;
    // Coordinates stay in tile units and the shape carries the scale. With a level scale of 4, an
    // x of 100 lies 400 from the tile's centre, while z keeps its value.
    option.scale = ChunkOption::Vector3(_levelScale, _levelScale, 1.0);
    option.orientation = ChunkOption::Quaternion::Identity();
    option.tileKey = _key;
    option.name = _name;
    option.labelStyles = _labelStyles;
    // The position is now just past the coordinate type; for both vector kinds the chunk count
    // comes next.
    switch (kind) {
        case KindVector: return _makeVector(data, option);
        case KindVectorMesh: return _makeVectorMesh(data, option);
        case KindRasterMesh: return _makeRasterMesh(data, option);
        default: return _refuse("kind", kind);
    }
}

// An unknown kind of 40, for instance, is logged as "unknown kind 40" after the tile's
// description.
std::shared_ptr<IShapeData> W8qImporter::_refuse(char const* field, unsigned value) const {
    // No shape data: the tile reader answers its null data, which is neither
    // kept in the memory cache nor confirmed to the disk cache.
    common::log2Error(common::kTagCore, "%s refused: unknown %s %u (%s)", _describe().c_str(), field, value,
                      _address.c_str());
    return nullptr;
}

// The type only selects how stored coordinates are read; the values built from them are float in
// all three cases. The group is a temporary that is gone after the return, so the shape data must
// not point into it.
std::shared_ptr<IShapeData> W8qImporter::_makeVector(base::container::ByteArray* bytes, ChunkOption const& option) {
    switch (option.coordinateType) {
        case CoordinateInt8: return VectorChunkGroupT<std::int8_t, float>(option, _styles, _view).build(bytes);
        case CoordinateInt16: return VectorChunkGroupT<std::int16_t, float>(option, _styles, _view).build(bytes);
        case CoordinateFloat: return VectorChunkGroupT<float, float>(option, _styles, _view).build(bytes);
        default: return _refuse("coordinate type", option.coordinateType);
    }
}

std::shared_ptr<IShapeData> W8qImporter::_makeVectorMesh(base::container::ByteArray* bytes,
                                                         ChunkOption const& option) {
    switch (option.coordinateType) {
        case CoordinateInt8: return VectorMeshChunkGroupT<std::int8_t, float>(option, _styles, _view).build(bytes);
        case CoordinateInt16:
            return VectorMeshChunkGroupT<std::int16_t, float>(option, _styles, _view).build(bytes);
        case CoordinateFloat: return VectorMeshChunkGroupT<float, float>(option, _styles, _view).build(bytes);
        default: return _refuse("coordinate type", option.coordinateType);
    }
}

// Unlike the vector kinds, int8 has no case here and is refused, and int16 tiles keep int16 as
// their value type instead of going to float.
std::shared_ptr<IShapeData> W8qImporter::_makeRasterMesh(base::container::ByteArray* bytes,
                                                         ChunkOption const& option) {
    switch (option.coordinateType) {
        case CoordinateInt16:
            return RasterMeshChunkGroupT<std::int16_t, std::int16_t>(option, _styles, _view).build(bytes);
        case CoordinateFloat: return RasterMeshChunkGroupT<float, float>(option, _styles, _view).build(bytes);
        default: return _refuse("coordinate type", option.coordinateType);
    }
}

}  // namespace varmo::geometry::serialization::w8q
