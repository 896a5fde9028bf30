#pragma once

// Distance-field line and fill meshes the way the tile and route builders
// make them, for the tests that draw through the distance-field shaders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/core/GraphicsDoubles.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/texture/TextureLayer.h"

namespace varmo::test::gles {

using DfVertex = geometry::buffer::DFVertexT<float>;

// Vertices and indices of one draw.
struct DfMesh {
    std::vector<DfVertex> vertices;
    std::vector<std::uint16_t> indices;

    // Appends another buffer after this one's vertices.
    void append(std::vector<DfVertex> const& v, std::vector<std::uint16_t> const& i) {
        auto const base = static_cast<std::uint16_t>(vertices.size());
        vertices.insert(vertices.end(), v.begin(), v.end());
        for (auto index : i) {
            indices.push_back(static_cast<std::uint16_t>(index + base));
        }
    }
};

// A line the way the tile builder makes it: the stroke buffer, then, for a
// stroked style, its copy as the body. Points are in model units; distances
// are world units (model units times `distanceScale`). `jointDot` is the
// buffering's joint threshold (its default when not a number).
inline void addDfLine(DfMesh* mesh, geometry::style::IStyle* style,
                      std::vector<math::algebra::Vector2T<float, float>> const& points, bool startCap,
                      bool endCap, double startDistance, double distanceScale, float extrusion = 1.0f,
                      float jointDot = std::numeric_limits<float>::quiet_NaN()) {
    using Line = geometry::line::TesselatedLineT<float>;
    using Buffering = geometry::line::processing::DfPolylineBufferingT<float>;
    Line line;
    line.style = style;
    line.hasStartCap = startCap;
    line.hasEndCap = endCap;
    Line::MakeTesselatedLine(&line, startDistance, distanceScale, 0.0f, points.begin(),
                             static_cast<int>(points.size()));
    std::vector<DfVertex> vertices;
    std::vector<std::uint16_t> indices;
    Buffering::Param param;
    param.bodyExtrusion = extrusion;
    param.cornerExtrusion = 1.41421354f * extrusion;
    if (!std::isnan(jointDot)) {
        param.jointDot = jointDot;
    }
    param.lineType =
        style->hasStroke() ? geometry::buffer::LineType::Stroke : geometry::buffer::LineType::Body;
    param.vertices = &vertices;
    param.indices = &indices;
    ASSERT_TRUE(Buffering::MakeVertices(&param, line));
    mesh->append(vertices, indices);
    if (style->hasStroke()) {
        for (auto& v : vertices) {
            v.flag.x = static_cast<char>(geometry::buffer::LineType::Body);
        }
        mesh->append(vertices, indices);
    }
}

// The renderable a distance-field pass draws: the mesh on the device, the
// style group's palette on the diffuse layer and its texel size as the
// palette information, tinted by `tint`.
inline std::shared_ptr<::varmo::graphics::renderable::RenderableCustomMesh> makeDfRenderable(
    ::varmo::graphics::device::IGraphicsDevice& device, DfMesh const& mesh, geometry::style::IStyles& styles,
    varmo::test::graphics::Matrix4d const& model,
    math::algebra::Vector4T<float, float> tint = {1.0f, 1.0f, 1.0f, 1.0f}) {
    using namespace ::varmo::graphics;
    auto vertices =
        device.createVertexBuffer(buffer::VertexComponentPreset::GetDFVertex(), BufferUsageType::StaticDraw,
                                  static_cast<unsigned>(mesh.vertices.size()), true);
    auto bytes = std::make_shared<base::container::ByteArray>(vertices->getByteLength());
    bytes->writeBuffer(mesh.vertices.data(), static_cast<unsigned>(mesh.vertices.size() * sizeof(DfVertex)));
    vertices->upload(bytes, 0, static_cast<unsigned>(mesh.vertices.size()));
    auto indices = device.createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw,
                                            static_cast<unsigned>(mesh.indices.size()), true);
    auto indexBytes = std::make_shared<base::container::ByteArray>(indices->getByteLength());
    for (auto i : mesh.indices) {
        indexBytes->writeUint16(i);
    }
    indices->upload(indexBytes, 0, static_cast<unsigned>(mesh.indices.size()));
    auto made = std::make_shared<renderable::RenderableCustomMesh>(
        std::make_shared<varmo::test::graphics::Matrix4d>(model), vertices, indices);
    made->getMaterial()->setParameter(material::MaterialType::DiffuseColor, tint);
    made->getMaterial()->addTexture(texture::TextureLayer::Diffuse, styles.getTexture(&device));
    auto const texel = styles.getPixelUv();
    made->setParameter(effect::EffectParameterType::PaletteInfo, {texel.x, texel.y, 0.0f, 0.0f});
    return made;
}

}  // namespace varmo::test::gles
