#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/geometry/serialization/ImporterBase.h"
#include "varmo/geometry/serialization/m6g/M6gShapeData.h"

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::geometry::serialization::m6g {

// The fixed fields of the model file's records, each read at the array's
// position, which moves past them. Variable parts (vertex, index, entity and
// image bytes) are left to the importer.
struct FileHeader {
    std::string magic;
    std::array<std::uint32_t, 3> words{0, 0, 0};

    static FileHeader fromByteArray(base::container::ByteArray* bytes);
};

struct MeshChunk {
    using Vector3 = IShapeData::Vector3;
    using Quaternion = IShapeData::Quaternion;

    std::uint16_t reserved = 0;
    std::uint16_t layoutId = 0;
    std::uint16_t stride = 0;
    std::uint32_t vertexLength = 0;
    std::uint32_t indexLength = 0;
    Vector3 first = Vector3::Zero();
    Vector3 second = Vector3::Zero();
    Vector3 position = Vector3::Zero();
    Vector3 scale = Vector3::Zero();
    Quaternion orientation = Quaternion::Identity();

    static MeshChunk fromByteArray(base::container::ByteArray* bytes);
};

struct EntityChunk {
    std::uint16_t geometry = 0;
    std::uint16_t reserved = 0;
    std::uint16_t count = 0;

    static EntityChunk fromByteArray(base::container::ByteArray* bytes);
};

struct MaterialChunk {
    std::uint16_t reserved = 0;
    std::uint16_t parameterCount = 0;
    // (tag, texture number) per reference, in order.
    std::vector<std::array<std::int16_t, 2>> references;

    static MaterialChunk fromByteArray(base::container::ByteArray* bytes);
};

struct TextureChunk {
    std::uint16_t reserved = 0;
    std::string text;
    std::int16_t id = 0;
    std::uint32_t imageLength = 0;

    static TextureChunk fromByteArray(base::container::ByteArray* bytes);
};

struct RenderableChunk {
    std::uint16_t geometry = 0;
    std::uint16_t material = 0;
    std::uint16_t primitiveMode = 0;
    std::uint16_t firstIndex = 0;
    std::uint16_t indexCount = 0;

    static RenderableChunk fromByteArray(base::container::ByteArray* bytes);
};

// Reads one model file into an M6gShapeData: a 16-byte header ("m6gh" and
// three words), then chunks up to the end, each an i16 id and a body whose
// size follows from its own fields. A wrong magic gives an empty model.
//
// The file is downloaded content: every length is checked against what
// remains before anything is allocated, and a reference to a geometry that
// is not there yet, an unknown vertex layout or a stride that is not the
// layout's vertex size refuses the file. A refusal throws; import (the
// frame's containment) logs it and keeps no result.
class M6gImporter : public ImporterBase {
public:
    // The largest side of an embedded image: a few header bytes may declare
    // a bitmap far beyond any model texture.
    static constexpr unsigned int kMaxImageSide = 4096;

    // `keepEncodedImages`: each texture also keeps the image bytes as the
    // file held them.
    M6gImporter(bool first, bool keepEncodedImages);

    // A layout id's shared layout; throws std::runtime_error for others.
    static VertexLayout const& _getComponent(std::uint16_t id);

protected:
    std::shared_ptr<IShapeData> _doImport(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<base::io::Uri> const& uri) override;
    std::string _describe() const override;

private:
    void _readMesh(base::container::ByteArray* bytes, M6gShapeData& data);
    void _readEntities(base::container::ByteArray* bytes, M6gShapeData& data);
    void _readMaterial(base::container::ByteArray* bytes, M6gShapeData& data);
    void _readTexture(base::container::ByteArray* bytes, M6gShapeData& data);
    void _readRenderable(base::container::ByteArray* bytes, M6gShapeData& data);
    void _decodeImage(base::container::ByteArray* bytes, std::uint32_t length, TextureData& texture) const;

    // Kept as given; it does not change how a file reads.
    [[maybe_unused]] bool _first;
    bool _keepEncodedImages;
    std::string _address;
};

}  // namespace varmo::geometry::serialization::m6g
