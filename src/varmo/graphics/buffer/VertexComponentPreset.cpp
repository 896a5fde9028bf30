/*
 * Builds the shared vertex layouts, one per getter. A getter passes its attribute rows to
 * makeLayout, which turns them into VertexAttribute objects, wraps those in an immutable
 * VertexComponent and returns a reference that the getter keeps in a local static and copies out
 * on each call. The tables are tightly packed: offsets start at 0, each attribute begins where the
 * previous one ends, and the vertex size is the end of the last. They name base semantics such as
 * Position even for integer data, so looking up PositionS in them finds the empty attribute.
 */
#include "varmo/graphics/buffer/VertexComponentPreset.h"

#include <initializer_list>
#include <vector>

namespace varmo::graphics::buffer {

namespace {

// One row of a layout table, filled by position in the braces of the getters. It has no stride,
// since makeLayout supplies the same one to every row.
struct AttributeShape {
    VertexSemantic semantic;
    DataType dataType;
    std::uint32_t componentCount;
    // Bytes from the start of the vertex. Written by hand, not derived from the rows before, so
    // widening or inserting an attribute means moving every later offset and the vertex size too.
    std::uint32_t offset;
};

// Every attribute's stride is the vertex size. Never destroyed: tile and
// label workers may still be building with it while the exit runs the
// static destructors.
std::shared_ptr<const VertexComponent> const& makeLayout(std::int32_t vertexSize,
                                                         std::initializer_list<AttributeShape> shapes) {
    // The rows are copied out because the array behind an initializer_list lives only until the
    // caller's full expression ends.
    std::vector<VertexAttribute> attributes;
    attributes.reserve(shapes.size());
    for (AttributeShape const& shape : shapes) {
        // The argument order differs from the field order of AttributeShape: count, stride and
        // offset come before the data type. Those three are all unsigned integers, so swapping two
        // of them would still compile and give a wrong layout.
        attributes.emplace_back(shape.semantic, shape.componentCount, static_cast<std::uint32_t>(vertexSize),
                                shape.offset, shape.dataType);
    }
    // The shared_ptr itself sits on the heap and is not deleted, so its share of the ownership is
    // not given up and the layout's count cannot fall to zero, even after every caller has dropped
    // its copy.
    return *new std::shared_ptr<const VertexComponent>(
        std::make_shared<const VertexComponent>(vertexSize, attributes));
}

}  // namespace

// Function-local statics: built on first use under the language's
// thread-safe initialisation, so no layout depends on the order in which
// translation units start up.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP() {
    // A static reference, not a static object: a reference has no destructor to run at exit. With
    // a plain shared_ptr here, the exit would release this share of the layout. If makeLayout
    // throws, the static stays uninitialised and the next call tries again.
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(12, {{VertexSemantic::Position, DataType::Float32, 3, 0}});
    // Returned by value, so the caller gets a share of its own and cannot reseat the static.
    return layout;
}

// Same 12 bytes as GetP but under Normal, so the two layouts are told apart by semantic, not by
// size.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetN() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(12, {{VertexSemantic::Normal, DataType::Float32, 3, 0}});
    return layout;
}

// Colour here is three floats, without a fourth component; GetPNTC and GetP4Cb4 carry four.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetC() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(12, {{VertexSemantic::Color, DataType::Float32, 3, 0}});
    return layout;
}

// Two floats of 4 bytes each give the 8-byte vertex.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetT() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(8, {{VertexSemantic::Uv, DataType::Float32, 2, 0}});
    return layout;
}

// Position ends at 3 * 4 = 12, where the normal starts; 12 more bytes make 24.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPN() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(24, {{VertexSemantic::Position, DataType::Float32, 3, 0},
                        {VertexSemantic::Normal, DataType::Float32, 3, 12}});
    return layout;
}

// 12 bytes of position and 2 * 4 of texture coordinate: 20.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPT() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(20, {{VertexSemantic::Position, DataType::Float32, 3, 0},
                        {VertexSemantic::Uv, DataType::Float32, 2, 12}});
    return layout;
}

// Only the position is 16-bit: 3 * 2 = 6 bytes, then two floats from byte 6, ending at 14. No
// padding is put between them.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPsT() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        14,
        {{VertexSemantic::Position, DataType::Int16, 3, 0}, {VertexSemantic::Uv, DataType::Float32, 2, 6}});
    return layout;
}

// The two signed bytes of the texture coordinate fill bytes 6 and 7, which brings the vertex to a
// round 8.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPsTb() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        8, {{VertexSemantic::Position, DataType::Int16, 3, 0}, {VertexSemantic::Uv, DataType::Int8, 2, 6}});
    return layout;
}

// The second coordinate pair goes to Uv2. Under Uv again it would take over the slot of the first
// pair, and a lookup by semantic would find only one of them.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPTD() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(28, {{VertexSemantic::Position, DataType::Float32, 3, 0},
                        {VertexSemantic::Uv, DataType::Float32, 2, 12},
                        {VertexSemantic::Uv2, DataType::Float32, 2, 20}});
    return layout;
}

// The fourth position component moves the texture coordinate from byte 12, as in GetPT, to 16.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4T() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(24, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Uv, DataType::Float32, 2, 16}});
    return layout;
}

// Three attributes of three floats each: offsets 0, 12 and 24, size 36.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPNC() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(36, {{VertexSemantic::Position, DataType::Float32, 3, 0},
                        {VertexSemantic::Normal, DataType::Float32, 3, 12},
                        {VertexSemantic::Color, DataType::Float32, 3, 24}});
    return layout;
}

// The two-float coordinate ends the vertex at 24 + 8 = 32.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPNT() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(32, {{VertexSemantic::Position, DataType::Float32, 3, 0},
                        {VertexSemantic::Normal, DataType::Float32, 3, 12},
                        {VertexSemantic::Uv, DataType::Float32, 2, 24}});
    return layout;
}

// The 16-bit counterpart of GetPNT with the same counts, so each offset is halved: 0, 6, 12 and a
// size of 16 instead of 32.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPsNsTs() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(16, {{VertexSemantic::Position, DataType::Int16, 3, 0},
                        {VertexSemantic::Normal, DataType::Int16, 3, 6},
                        {VertexSemantic::Uv, DataType::Int16, 2, 12}});
    return layout;
}

// Four 16-bit components take 8 bytes and the pair after them 4, giving 12.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs4Ts() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        12, {{VertexSemantic::Position, DataType::Int16, 4, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 8}});
    return layout;
}

// The normal is four signed bytes, so it costs 4 bytes against the 8 of the position.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs4Nb4() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        12,
        {{VertexSemantic::Position, DataType::Int16, 4, 0}, {VertexSemantic::Normal, DataType::Int8, 4, 8}});
    return layout;
}

// The texture coordinate comes before the colour, and the colour has four floats: 32 + 16 = 48.
// With the three-float colour of GetPNC the size would be 44.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPNTC() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(48, {{VertexSemantic::Position, DataType::Float32, 3, 0},
                        {VertexSemantic::Normal, DataType::Float32, 3, 12},
                        {VertexSemantic::Uv, DataType::Float32, 2, 24},
                        {VertexSemantic::Color, DataType::Float32, 4, 32}});
    return layout;
}

// Four 16-bit components: 8 bytes, half of GetP4.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(8, {{VertexSemantic::Position, DataType::Int16, 4, 0}});
    return layout;
}

std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(16, {{VertexSemantic::Position, DataType::Float32, 4, 0}});
    return layout;
}

// The one table with unsigned bytes. A stored 255 is read as 255 here, where a signed byte type
// would make it -1.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4Cb4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(20, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Color, DataType::UInt8, 4, 16}});
    return layout;
}

// Both attributes take 16 bytes, so the normal starts at 16 and the vertex ends at 32.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4N4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(32, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Float32, 4, 16}});
    return layout;
}

// The texture coordinate has all four components here, so it takes 16 bytes rather than the 8 of
// GetP4T.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4N4T4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(48, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Float32, 4, 16},
                        {VertexSemantic::Uv, DataType::Float32, 4, 32}});
    return layout;
}

// The first 48 bytes match GetP4N4T4; the second coordinate set follows under Uv2.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4N4T4T4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(64, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Float32, 4, 16},
                        {VertexSemantic::Uv, DataType::Float32, 4, 32},
                        {VertexSemantic::Uv2, DataType::Float32, 4, 48}});
    return layout;
}

// Same offsets and size as GetP4N4T4, but the last 16 bytes are Line, so a shader input for Uv
// finds no attribute here.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4N4LN4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(48, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Float32, 4, 16},
                        {VertexSemantic::Line, DataType::Float32, 4, 32}});
    return layout;
}

// Normal and line data shrink to 4 * 2 = 8 bytes each behind a float position: 16 + 8 + 8 = 32.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4Ns4LNs4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(32, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Int16, 4, 16},
                        {VertexSemantic::Line, DataType::Int16, 4, 24}});
    return layout;
}

// With the position in 16 bits as well, all three attributes take 8 bytes: 24.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs4Ns4LNs4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(24, {{VertexSemantic::Position, DataType::Int16, 4, 0},
                        {VertexSemantic::Normal, DataType::Int16, 4, 8},
                        {VertexSemantic::Line, DataType::Int16, 4, 16}});
    return layout;
}

// Byte positions take 4 bytes, so the normal starts at 4 and the line data at 12, ending at 20.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPb4Ns4LNs4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(20, {{VertexSemantic::Position, DataType::Int8, 4, 0},
                        {VertexSemantic::Normal, DataType::Int16, 4, 4},
                        {VertexSemantic::Line, DataType::Int16, 4, 12}});
    return layout;
}

// GetP4N4LN4 with 16 bytes of pattern data appended, so its first three offsets are unchanged.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4N4LN4PT4() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(64, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Float32, 4, 16},
                        {VertexSemantic::Line, DataType::Float32, 4, 32},
                        {VertexSemantic::Pattern, DataType::Float32, 4, 48}});
    return layout;
}

// Two-component positions: a lookup of Position gives a count of 2, and a reader for it leaves z
// and w as they were.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP2T2() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        16,
        {{VertexSemantic::Position, DataType::Float32, 2, 0}, {VertexSemantic::Uv, DataType::Float32, 2, 8}});
    return layout;
}

// The 16-bit pair takes 4 bytes from byte 8: size 12.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP2Ts2() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        12,
        {{VertexSemantic::Position, DataType::Float32, 2, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 8}});
    return layout;
}

// Both pairs are 16-bit, 4 bytes each.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs2Ts2() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        8, {{VertexSemantic::Position, DataType::Int16, 2, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 4}});
    return layout;
}

// The byte pair ends at 2, where the 16-bit pair starts: 2 + 4 = 6.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPb2Ts2() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        6, {{VertexSemantic::Position, DataType::Int8, 2, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 2}});
    return layout;
}

// Normal and Uv are 16-bit pairs of 4 bytes, Line is four floats and Flag four signed bytes: 16 +
// 4 + 4 + 16 + 4 = 44. The normal has two components only, unlike in the other tables.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetDFVertex() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(44, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Normal, DataType::Int16, 2, 16},
                        {VertexSemantic::Uv, DataType::Int16, 2, 20},
                        {VertexSemantic::Line, DataType::Float32, 4, 24},
                        {VertexSemantic::Flag, DataType::Int8, 4, 40}});
    return layout;
}

// Only the position is narrower than in GetDFVertex. It saves 8 bytes, so every later offset and
// the size are 8 lower, while Line stays in floats.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetDFsVertex() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(36, {{VertexSemantic::Position, DataType::Int16, 4, 0},
                        {VertexSemantic::Normal, DataType::Int16, 2, 8},
                        {VertexSemantic::Uv, DataType::Int16, 2, 12},
                        {VertexSemantic::Line, DataType::Float32, 4, 16},
                        {VertexSemantic::Flag, DataType::Int8, 4, 32}});
    return layout;
}

// Uv is stored ahead of the normal, so the offsets do not follow the order of the semantic values.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetVMVertex() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(24, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Uv, DataType::Int16, 2, 16},
                        {VertexSemantic::Normal, DataType::Int8, 4, 20}});
    return layout;
}

// GetVMVertex with a 16-bit position: later offsets drop by 8, from 16 and 20 to 8 and 12.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetVMsVertex() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(16, {{VertexSemantic::Position, DataType::Int16, 4, 0},
                        {VertexSemantic::Uv, DataType::Int16, 2, 8},
                        {VertexSemantic::Normal, DataType::Int8, 4, 12}});
    return layout;
}

// The position part of GetP2T2 on its own.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP2() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(8, {{VertexSemantic::Position, DataType::Float32, 2, 0}});
    return layout;
}

// GetVMVertex without its normal: the first two rows are the same and the size falls from 24 to
// 20.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetVMOVertex() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        20,
        {{VertexSemantic::Position, DataType::Float32, 4, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 16}});
    return layout;
}

// Same rows as GetPs4Ts, yet a separate object, so comparing pointers tells the two apart although
// their contents agree.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetVMOsVertex() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        12, {{VertexSemantic::Position, DataType::Int16, 4, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 8}});
    return layout;
}

// Row for row the table of GetVMVertex; a change to the format of one does not reach the other.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4Ts2Nb4Vertex() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(24, {{VertexSemantic::Position, DataType::Float32, 4, 0},
                        {VertexSemantic::Uv, DataType::Int16, 2, 16},
                        {VertexSemantic::Normal, DataType::Int8, 4, 20}});
    return layout;
}

// Matches GetVMsVertex in every row and in its size of 16.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs4Ts2Nb4Vertex() {
    static std::shared_ptr<const VertexComponent> const& layout =
        makeLayout(16, {{VertexSemantic::Position, DataType::Int16, 4, 0},
                        {VertexSemantic::Uv, DataType::Int16, 2, 8},
                        {VertexSemantic::Normal, DataType::Int8, 4, 12}});
    return layout;
}

// Matches GetVMOVertex: 16 bytes of position, then a 16-bit pair.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetP4Ts2Vertex() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        20,
        {{VertexSemantic::Position, DataType::Float32, 4, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 16}});
    return layout;
}

// Third getter with this 12-byte shape, after GetPs4Ts and GetVMOsVertex; each keeps a layout of
// its own.
std::shared_ptr<const VertexComponent> VertexComponentPreset::GetPs4Ts2Vertex() {
    static std::shared_ptr<const VertexComponent> const& layout = makeLayout(
        12, {{VertexSemantic::Position, DataType::Int16, 4, 0}, {VertexSemantic::Uv, DataType::Int16, 2, 8}});
    return layout;
}

}  // namespace varmo::graphics::buffer
