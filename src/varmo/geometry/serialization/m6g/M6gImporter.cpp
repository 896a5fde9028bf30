/*
 * Parses a binary model into an M6gShapeData: a header with a magic text, then chunks that each
 * open with a 16-bit kind. For each known kind a fromByteArray function reads the fixed fields,
 * and the matching _read method stores them in a new record and takes the variable-length data
 * that follows from the same stream. The loop has no chunk length to go by, so every reader must
 * leave the stream exactly at the end of its chunk. Lengths and counts from the file are compared
 * with the bytes left before memory is reserved for them, and a failed check throws and ends the
 * import.
 */
#include "varmo/geometry/serialization/m6g/M6gImporter.h"

#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/Uri.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::geometry::serialization::m6g {

namespace {

using base::container::ByteArray;
using graphics::buffer::VertexComponentPreset;

// These values are the file format itself, matched against the word that opens each chunk in
// _doImport.
constexpr std::int16_t kMeshChunk = 1;
constexpr std::int16_t kEntityChunk = 2;
constexpr std::int16_t kMaterialChunk = 3;
constexpr std::int16_t kTextureChunk = 4;
constexpr std::int16_t kRenderableChunk = 5;

// An entity record without its extra data.
constexpr std::uint32_t kEntityRecordSize = 30;

[[noreturn]] void refuse(std::string const& why) { throw std::runtime_error(why); }

// Checked before an array of `length` bytes is made for what follows.
void requireAvailable(ByteArray const& bytes, std::uint64_t length, char const* what) {
    // Data that ends exactly at the end of the file passes. The length is 64-bit so that a count
    // times a record size can be handed in without wrapping.
    if (length > bytes.getAvailLength()) {
        refuse(std::string(what) + " of " + std::to_string(length) + " bytes runs past the data");
    }
}

IShapeData::Vector3 readVector(ByteArray* bytes) {
    double const x = bytes->readFloat64();
    double const y = bytes->readFloat64();
    double const z = bytes->readFloat64();
    return {x, y, z};
}

// The 1-based geometry number of a chunk, as the 0-based record; only
// geometries whose mesh chunk came before may be named.
VectorData& geometryOf(M6gShapeData& data, std::uint16_t number, char const* chunk) {
    // With two geometries, 1 and 2 pass while 0 and 3 are refused. Zero needs its own test because
    // the subtraction below would wrap it to 4294967295.
    if (number == 0 || number > data.getGeometryLength()) {
        refuse(std::string(chunk) + " names geometry " + std::to_string(number) + " of " +
               std::to_string(data.getGeometryLength()));
    }
    return *data.getGeometry(number - 1u);
}

}  // namespace

FileHeader FileHeader::fromByteArray(ByteArray* bytes) {
    FileHeader header;
    bytes->readUTF8Bytes(&header.magic, 4);
    for (auto& word : header.words) {
        word = bytes->readUint32();
    }
    return header;
}

// The order of the reads is the file layout, 126 bytes in all. Both lengths count bytes, not
// vertices or indices, and the vertex and index data follow directly after the quaternion.
MeshChunk MeshChunk::fromByteArray(ByteArray* bytes) {
    MeshChunk chunk;
    chunk.reserved = bytes->readUint16();
    chunk.layoutId = bytes->readUint16();
    chunk.stride = bytes->readUint16();
    chunk.vertexLength = bytes->readUint32();
    chunk.indexLength = bytes->readUint32();
    chunk.first = readVector(bytes);
    chunk.second = readVector(bytes);
    chunk.position = readVector(bytes);
    chunk.scale = readVector(bytes);
    // Named locals fix the reading order x, y, z, w; reads written as constructor arguments could
    // be evaluated in any order.
    double const x = bytes->readFloat32();
    double const y = bytes->readFloat32();
    double const z = bytes->readFloat32();
    double const w = bytes->readFloat32();
    chunk.orientation = Quaternion(x, y, z, w);
    return chunk;
}

EntityChunk EntityChunk::fromByteArray(ByteArray* bytes) {
    EntityChunk chunk;
    chunk.geometry = bytes->readUint16();
    chunk.reserved = bytes->readUint16();
    chunk.count = bytes->readUint16();
    return chunk;
}

MaterialChunk MaterialChunk::fromByteArray(ByteArray* bytes) {
    MaterialChunk chunk;
    chunk.reserved = bytes->readUint16();
    chunk.parameterCount = bytes->readUint16();
    // The parameters do not reach the material.
    std::uint32_t const parameters = 8u * chunk.parameterCount;
    // Eight bytes for each parameter, checked first so that the skip below cannot move the
    // position past the end.
    requireAvailable(*bytes, parameters, "material parameters");
    bytes->setPosition(bytes->getPosition() + parameters);
    std::uint16_t const count = bytes->readUint16();
    // Each reference is two 16-bit words, hence 4 bytes. The check comes before the resize, so a
    // count that the remaining data cannot back reserves nothing.
    requireAvailable(*bytes, 4u * count, "material texture references");
    chunk.references.resize(count);
    for (auto& reference : chunk.references) {
        // The first word ends up as the tag and the second as the texture when _readMaterial
        // splits the pairs.
        reference[0] = bytes->readInt16();
        reference[1] = bytes->readInt16();
    }
    return chunk;
}

TextureChunk TextureChunk::fromByteArray(ByteArray* bytes) {
    TextureChunk chunk;
    chunk.reserved = bytes->readUint16();
    bytes->readUTF8Bytes(&chunk.text, 8);
    // The field has a fixed width of 8 bytes, so shorter text is cut at its first zero byte; text
    // that fills all 8 has none and keeps its full length.
    chunk.text.resize(std::strlen(chunk.text.c_str()));
    chunk.id = bytes->readInt16();
    // The image bytes themselves are left in the stream, where _decodeImage picks them up using
    // this length.
    chunk.imageLength = bytes->readUint32();
    return chunk;
}

RenderableChunk RenderableChunk::fromByteArray(ByteArray* bytes) {
    RenderableChunk chunk;
    chunk.geometry = bytes->readUint16();
    chunk.material = bytes->readUint16();
    chunk.primitiveMode = bytes->readUint16();
    chunk.firstIndex = bytes->readUint16();
    chunk.indexCount = bytes->readUint16();
    return chunk;
}

M6gImporter::M6gImporter(bool first, bool keepEncodedImages) : _first(first), _keepEncodedImages(keepEncodedImages) {}

VertexLayout const& M6gImporter::_getComponent(std::uint16_t id) {
    // Each layout is created once, on the first call, and deliberately never freed, so the
    // returned reference stays valid for the rest of the program and an id yields the same pointer
    // at every call.
    static VertexLayout const& ps4Nb4 = *new VertexLayout(VertexComponentPreset::GetPs4Nb4());
    static VertexLayout const& ps4Ts = *new VertexLayout(VertexComponentPreset::GetPs4Ts());
    static VertexLayout const& ps4 = *new VertexLayout(VertexComponentPreset::GetPs4());
    switch (id) {
        case 1: return ps4Nb4;
        case 2: return ps4Ts;
        case 4: return ps4;
        // Any other id, 3 included, ends the import, since without a layout the vertex bytes
        // cannot be interpreted.
        default: throw std::runtime_error("Unkown semantic type");
    }
}

std::string M6gImporter::_describe() const { return _address.empty() ? "m6g model" : "m6g model " + _address; }

std::shared_ptr<IShapeData> M6gImporter::_doImport(std::shared_ptr<ByteArray> const& bytes,
                                                   std::shared_ptr<base::io::Uri> const& uri) {
    // Set before the early returns, and cleared when there is no URI, so that _describe does not
    // name the model of a previous import.
    _address = uri ? uri->getUri() : std::string();
    auto data = std::make_shared<M6gShapeData>();
    if (!bytes) {
        return data;
    }
    ByteArray* const file = bytes.get();
    // Reading the header also moves the stream to the first chunk. Another magic is not an error:
    // the caller gets shape data without any records, as it does for null bytes.
    if (FileHeader::fromByteArray(file).magic != "m6gh") {
        return data;
    }
    std::uint32_t const length = file->getLength();
    while (file->getPosition() < length) {
        switch (file->readInt16()) {
            case kMeshChunk: _readMesh(file, *data); break;
            case kEntityChunk: _readEntities(file, *data); break;
            case kMaterialChunk: _readMaterial(file, *data); break;
            case kTextureChunk: _readTexture(file, *data); break;
            case kRenderableChunk: _readRenderable(file, *data); break;
            // An unlisted kind uses up only its own two bytes, and the next 16-bit word is then
            // tried as a kind.
            default: break;
        }
    }
    return data;
}

void M6gImporter::_readMesh(ByteArray* bytes, M6gShapeData& data) {
    // The record is made in file order, which is what gives a geometry its number: later chunks
    // name the first mesh as 1.
    auto const geometry = data.createGeometry();
    MeshChunk const chunk = MeshChunk::fromByteArray(bytes);
    VertexLayout const& layout = _getComponent(chunk.layoutId);
    auto const vertexSize = static_cast<std::uint32_t>(layout->getVertexSize());
    // The vertex bytes are copied as they are, so the file's stride has to agree with the layout
    // that will be used to interpret them.
    if (chunk.stride != vertexSize) {
        refuse("mesh stride " + std::to_string(chunk.stride) + " for a layout of " + std::to_string(vertexSize) +
               "-byte vertices");
    }
    requireAvailable(*bytes, chunk.vertexLength, "vertex data");
    auto const vertices = data.createVertices(*geometry, layout, chunk.vertexLength);
    bytes->readByteArray(vertices.get(), chunk.vertexLength);
    // Only whole vertices count: with a stride of 20, both 4000 and 4010 bytes give 200.
    geometry->vertexCounts[layout] = chunk.vertexLength / chunk.stride;
    // A mesh may come without indices; no index array is created for it then.
    if (chunk.indexLength > 0) {
        requireAvailable(*bytes, chunk.indexLength, "index data");
        auto const indices = data.createIndices(*geometry, chunk.indexLength);
        bytes->readByteArray(indices.get(), chunk.indexLength);
    }
    // The transform goes to the shape data as a whole, not to this geometry, and is set again by
    // each mesh chunk.
    data.setPosition(chunk.position);
    data.setOrientation(chunk.orientation);
    data.setScale(chunk.scale);
}

void M6gImporter::_readEntities(ByteArray* bytes, M6gShapeData& data) {
    EntityChunk const chunk = EntityChunk::fromByteArray(bytes);
    VectorData& geometry = geometryOf(data, chunk.geometry, "entity list");
    // 30 bytes are two 16-bit words, six 32-bit floats and the 16-bit extra length. Extra data is
    // not part of this sum, because its size is known only once each record is read.
    requireAvailable(*bytes, std::uint64_t{kEntityRecordSize} * chunk.count, "entity records");
    for (std::uint16_t i = 0; i < chunk.count; ++i) {
        auto const entity = data.createEntity(geometry);
        entity->firstIndex = bytes->readUint16();
        entity->indexCount = bytes->readUint16();
        // The list order is the file order, the whole minimum before the maximum; each 32-bit
        // float is widened to a double.
        for (double* value : {&entity->boundMin.x, &entity->boundMin.y, &entity->boundMin.z, &entity->boundMax.x,
                              &entity->boundMax.y, &entity->boundMax.z}) {
            *value = bytes->readFloat32();
        }
        entity->extraLength = bytes->readUint16();
        if (entity->extraLength != 0) {
            // Checked for each record, as the test before the loop covered the fixed parts alone:
            // a record with 12 extra bytes takes 42.
            requireAvailable(*bytes, entity->extraLength, "entity extra data");
            entity->extra = std::make_shared<ByteArray>(entity->extraLength);
            entity->extra->setPosition(0);
            bytes->readByteArray(entity->extra.get(), entity->extraLength);
        }
    }
}

void M6gImporter::_readMaterial(ByteArray* bytes, M6gShapeData& data) {
    auto const material = data.createMaterial();
    MaterialChunk const chunk = MaterialChunk::fromByteArray(bytes);
    material->tags.clear();
    material->textures.clear();
    // Both lists grow together, so entry i of the textures always belongs to entry i of the tags.
    for (auto const& [tag, texture] : chunk.references) {
        material->textures.push_back(texture);
        material->tags.push_back(tag);
    }
}

void M6gImporter::_readTexture(ByteArray* bytes, M6gShapeData& data) {
    auto const texture = data.createTexture();
    TextureChunk const chunk = TextureChunk::fromByteArray(bytes);
    texture->id = chunk.id;
    _decodeImage(bytes, chunk.imageLength, *texture);
}

void M6gImporter::_readRenderable(ByteArray* bytes, M6gShapeData& data) {
    RenderableChunk const chunk = RenderableChunk::fromByteArray(bytes);
    // Looked up before the renderable is created, since an unknown geometry number throws.
    VectorData& geometry = geometryOf(data, chunk.geometry, "renderable");
    auto const renderable = data.createRenderable(geometry);
    renderable->firstIndex = chunk.firstIndex;
    renderable->indexCount = chunk.indexCount;
    renderable->material = chunk.material;
    renderable->primitiveMode = chunk.primitiveMode;
}

void M6gImporter::_decodeImage(ByteArray* bytes, std::uint32_t length, TextureData& texture) const {
    requireAvailable(*bytes, length, "image data");
    // The image is read from its own copy when that is kept, else in place.
    ByteArray* source = bytes;
    // Remembered because decoding in place moves the stream by an amount that depends on the
    // decoder.
    std::uint32_t const start = bytes->getPosition();
    if (_keepEncodedImages) {
        texture.encoded = std::make_shared<ByteArray>(length);
        // This read already takes the stream past the image, so with a kept copy no repositioning
        // is needed afterwards.
        bytes->readByteArray(texture.encoded.get(), length);
        texture.encoded->setPosition(0);
        source = texture.encoded.get();
    }
    image::ImageDecoder const decoder;
    image::ImageHeader const header = decoder.decodeHeader(*source, length);
    // The sides come from the image header alone and are tested before the bitmap is created, so a
    // few bytes of data cannot request an enormous one. A side equal to the limit is accepted.
    if (header.width > kMaxImageSide || header.height > kMaxImageSide) {
        refuse("embedded image of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
               " pixels");
    }
    // The bitmap's memory is not filled beforehand: it becomes resident only
    // as far as the data really decodes.
    auto decoded = std::make_shared<image::ImageData>(header.width, header.height, header.pixelFormat);
    bool const ok = decoder.decode(decoded.get(), *source, header.imageFormat, length);
    // Done before the result is looked at, so that a failed image also leaves the stream at the
    // next chunk: 1000 bytes starting at 500 end at 1500, however many the decoder consumed.
    if (!_keepEncodedImages) {
        bytes->setPosition(start + length);
    }
    if (!ok) {
        // The decoder logged why. The texture has no image, so the model
        // draws without it rather than with made-up pixels kept in memory.
        texture.image.reset();
        // A normal return, so the remaining chunks are still imported. An encoded copy, if one was
        // kept, stays on the texture.
        return;
    }
    // Packed to 16 bits where it can be; otherwise the decoded pixels go to
    // the GPU as they are.
    texture.image = image::PixelFormatConverter::PackedForUpload(decoded);
}

}  // namespace varmo::geometry::serialization::m6g
