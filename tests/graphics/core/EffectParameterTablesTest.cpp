/*
 * Checks the constant tables that tie shader parameter names and vertex attribute names to their
 * numbers, in both directions. The expected contents are rebuilt at run time from the rows listed
 * here and compared whole with the real tables, which contents first turns into plain pairs. As
 * std::map sorts by key, the real tables must iterate in ascending key order too. The other tests
 * cover names and numbers that must not be found, the section predicates, and the folding of
 * packed vertex semantics onto their base.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterType.h"

namespace {

using namespace varmo::graphics;
using ByName = std::vector<std::pair<std::string, int>>;
using ByNumber = std::vector<std::pair<int, std::string>>;
using buffer::BaseVertexSemantic;
using buffer::StringToVertexSemantic;
using buffer::VertexSemantic;
using buffer::VertexSemanticToString;
using effect::EffectParameterType;
using effect::EffectParameterTypeToString;
using effect::StringToEffectParameterType;

// Built at compile time: usable in constant expressions.
static_assert(StringToEffectParameterType.at("u_mvp") == EffectParameterType::Mvp);
// This kind has two names, and the marker wins because its row comes before the one for
// u_pixel_matrix. A key missing from the table would make at throw, which is not allowed in a
// constant expression, so the build would stop here.
static_assert(EffectParameterTypeToString.at(EffectParameterType::PixelMatrix) == "MATRIX_PARAMETER_BEGIN");
static_assert(StringToVertexSemantic.at("a_flag") == VertexSemantic::Flag);

// The shader parameter names and kinds, every row in its fixed order,
// repeated rows included.
std::vector<std::pair<std::string, int>> const kParameterRows = {
    {"u_screen_texture", 0},
    {"u_screen_texture", 0},
    {"u_decal_texture", 1},
    {"u_depth_texture", 2},
    {"u_diffuse_texture", 3},
    {"u_diffuse_texture2", 4},
    {"u_diffuse_texture3", 5},
    {"u_diffuse_texture4", 6},
    {"TEXTURE_END", 6},
    {"u_mvp", 10},
    {"u_mvp", 10},
    {"u_pure_m", 11},
    {"u_m", 12},
    {"u_mv", 15},
    {"u_translation", 17},
    {"u_scale", 18},
    {"u_ref_center", 20},
    {"u_inv_p", 21},
    {"u_inv_v", 22},
    {"u_decal_ref_z_and_clip_scale", 23},
    {"u_p", 13},
    {"u_v", 14},
    {"u_vp", 16},
    {"u_extrude_weight", 30},
    {"u_texel_increment", 31},
    {"u_viewport", 32},
    {"u_camera_lense", 34},
    {"u_view_direction", 35},
    {"u_light_direction", 36},
    {"u_index_vec", 37},
    {"u_index1", 38},
    {"u_index2", 39},
    {"RESERVED_PARAMETER_END", 100},
    {"u_screen_sampler", 200},
    {"u_screen_sampler", 200},
    {"u_decal_sampler", 201},
    {"u_depth_sampler", 202},
    {"u_diffuse_sampler", 203},
    {"u_diffuse_sampler2", 204},
    {"u_diffuse_sampler3", 205},
    {"u_diffuse_sampler4", 206},
    {"SAMPLER_END", 206},
    {"u_diffuse_color", 1001},
    {"u_diffuse_color", 1001},
    {"u_ambient_color", 1002},
    {"u_specular_color", 1003},
    {"MATERIAL_END", 2000},
    {"u_pixel_rotation", 2001},
    {"u_pixel_rotation", 2001},
    {"u_pixel_translation_scale", 2002},
    {"u_pixel_anchor", 2003},
    {"u_palette_info", 2004},
    {"u_sprite_space", 2005},
    {"VECTOR_PARAMETER_END", 3000},
    {"MATRIX_PARAMETER_BEGIN", 3001},
    {"u_pixel_matrix", 3001},
    {"u_r_matrix", 3002},
    {"u_sprite_matrix", 3003},
    {"MATRIX_PARAMETER_END", 4000},
    {"u_view_diffuse", 4001},
    {"u_view_diffuse", 4001},
    {"u_view_scale", 4002},
    {"u_view_info", 4003},
    {"u_view_level", 4004},
    {"u_dimmed_color", 4005},
    {"VIEW_VECTOR_PARAMETER_END", 5000},
    {"u_distance_max", 5001},
};

// Inserts rows in order, keeping the first entry of a repeated key.
template <class K, class V, class Rows, class KeyOf, class ValueOf>
std::map<K, V> firstRowWins(Rows const& rows, KeyOf keyOf, ValueOf valueOf) {
    std::map<K, V> map;
    for (auto const& row : rows) {
        // emplace leaves an existing key alone, and that is the whole first-row rule. Assigning
        // through operator[] would let the last row win and, for example, give kind 6 the name
        // TEXTURE_END.
        map.emplace(keyOf(row), valueOf(row));
    }
    return map;
}

template <class Table, class ToKey, class ToValue>
auto contents(Table const& table, ToKey toKey, ToValue toValue) {
    // The pair type is worked out from the converters. The calls to begin() stand inside decltype
    // and are never run, so an empty table would be no problem.
    std::vector<std::pair<decltype(toKey(table.begin()->first)), decltype(toValue(table.begin()->second))>>
        out;
    for (auto const& entry : table) {
        out.emplace_back(toKey(entry.first), toValue(entry.second));
    }
    return out;
}

TEST(EffectParameterTables, NameToKindEqualsTheRowsWithFirstRowWinning) {
    // Guards the row list itself. Of the 67 rows, six repeat the row before them, which leaves 61
    // distinct names.
    ASSERT_EQ(kParameterRows.size(), 67u);
    auto const expected = firstRowWins<std::string, int>(
        kParameterRows, [](auto const& r) { return r.first; }, [](auto const& r) { return r.second; });
    ASSERT_EQ(expected.size(), 61u);
    auto const actual = contents(
        StringToEffectParameterType, [](std::string_view k) { return std::string(k); },
        [](EffectParameterType v) { return static_cast<int>(v); });
    EXPECT_EQ(actual, ByName(expected.begin(), expected.end()));
}

TEST(EffectParameterTables, KindToNameEqualsTheRowsWithFirstRowWinning) {
    auto const expected = firstRowWins<int, std::string>(
        kParameterRows, [](auto const& r) { return r.second; }, [](auto const& r) { return r.first; });
    // Three kinds have two names each, 6, 206 and 3001, so the 61 names come down to 58 kinds.
    ASSERT_EQ(expected.size(), 58u);
    auto const actual = contents(
        EffectParameterTypeToString, [](EffectParameterType k) { return static_cast<int>(k); },
        [](std::string_view v) { return std::string(v); });
    EXPECT_EQ(actual, ByNumber(expected.begin(), expected.end()));
}

// The consequences of the row order that callers rely on.
TEST(EffectParameterTables, MarkersShareKindsWithoutTakingTheirNames) {
    struct Case {
        const char* name;
        int kind;
        const char* nameOfKind;
    };
    std::vector<Case> const cases = {
        {"u_mvp", 10, "u_mvp"},
        {"MATRIX_PARAMETER_BEGIN", 3001, "MATRIX_PARAMETER_BEGIN"},
        {"u_pixel_matrix", 3001, "MATRIX_PARAMETER_BEGIN"},
        {"TEXTURE_END", 6, "u_diffuse_texture4"},
        {"u_diffuse_texture4", 6, "u_diffuse_texture4"},
        {"SAMPLER_END", 206, "u_diffuse_sampler4"},
        {"RESERVED_PARAMETER_END", 100, "RESERVED_PARAMETER_END"},
        {"MATERIAL_END", 2000, "MATERIAL_END"},
        {"VIEW_VECTOR_PARAMETER_END", 5000, "VIEW_VECTOR_PARAMETER_END"},
        {"u_distance_max", 5001, "u_distance_max"},
    };
    // Going from name to kind and back need not return the same name. TEXTURE_END gives 6, but 6
    // gives u_diffuse_texture4, whose row comes first; for 3001 it is the marker that comes first
    // and the ordinary name that is lost.
    for (auto const& c : cases) {
        auto const byName = StringToEffectParameterType.find(c.name);
        // Stops the test before an end iterator is dereferenced in the next line.
        ASSERT_NE(byName, StringToEffectParameterType.end()) << c.name;
        EXPECT_EQ(static_cast<int>(byName->second), c.kind) << c.name;
        EXPECT_EQ(EffectParameterTypeToString.at(static_cast<EffectParameterType>(c.kind)), c.nameOfKind)
            << c.kind;
    }
}

TEST(EffectParameterTables, OnlyExactNamesAndKnownKindsAreFound) {
    // Near misses: other letter case, spaces at either end or inside, a name cut short or
    // extended, and a vertex attribute name, which belongs to the other table.
    for (std::string_view name : {"", "u_MVP", "U_mvp", "u_mvp ", " u_mvp", "u_mv p", "u_mvpx", "u_mv_",
                                  "u_diffuse_texture5", "u_screen_textur", "texture_end", "a_position"}) {
        EXPECT_FALSE(StringToEffectParameterType.contains(name)) << name;
    }
    // With the length given as 6 the key includes the zero byte, so it is longer than "u_mvp" and
    // must not match.
    EXPECT_FALSE(StringToEffectParameterType.contains(std::string_view("u_mvp\0", 6)));
    // Numbers from the gaps between rows and from beyond both ends. Some, such as 19 and 33, lie
    // inside a section and still have no name.
    for (int kind : {-1, 7,  9,   19,  24,  25,   26,   27,   28,   29,   33,
                     40, 99, 101, 199, 207, 1000, 1004, 2006, 3004, 4006, 5002}) {
        EXPECT_FALSE(EffectParameterTypeToString.contains(static_cast<EffectParameterType>(kind))) << kind;
    }
    EXPECT_THROW((void)StringToEffectParameterType.at("u_MVP"), std::out_of_range);
}

TEST(EffectParameterTables, SectionTestsTakeInTheirMarkers) {
    // At most one predicate may hold for a value; None expects all seven to be false.
    enum Section { None, Texture, Reserved, SamplerKind, Material, Vector, Matrix, View };
    // Values sit at the edges of the sections: 6 is still Texture and 7 is nothing, 2000 is
    // Material and 2001 already Vector. 19 has no name in the tables but counts as Reserved, so
    // the predicates go by range and not by table entry. 5001 is the reverse, a named kind outside
    // every section.
    std::vector<std::pair<int, Section>> const cases = {
        {-1, None},         {0, Texture},       {6, Texture},    {7, None},      {9, None},
        {10, Reserved},     {19, Reserved},     {100, Reserved}, {101, None},    {199, None},
        {200, SamplerKind}, {206, SamplerKind}, {207, None},     {1000, None},   {1001, Material},
        {2000, Material},   {2001, Vector},     {3000, Vector},  {3001, Matrix}, {4000, Matrix},
        {4001, View},       {5000, View},       {5001, None},
    };
    for (auto const& [value, section] : cases) {
        auto const kind = static_cast<EffectParameterType>(value);
        EXPECT_EQ(effect::IsTextureParameter(kind), section == Texture) << value;
        EXPECT_EQ(effect::IsReservedParameter(kind), section == Reserved) << value;
        EXPECT_EQ(effect::IsSamplerParameter(kind), section == SamplerKind) << value;
        EXPECT_EQ(effect::IsMaterialParameter(kind), section == Material) << value;
        EXPECT_EQ(effect::IsVectorParameter(kind), section == Vector) << value;
        EXPECT_EQ(effect::IsMatrixParameter(kind), section == Matrix) << value;
        EXPECT_EQ(effect::IsViewVectorParameter(kind), section == View) << value;
    }
}

// base is the number of the semantic a packed variant folds onto; any other row repeats its own
// semantic there.
struct SemanticRow {
    std::string name;
    int semantic;
    int base;
};

// No name and no number occurs twice, so all sixteen rows survive in both directions and their
// order does not matter, unlike in the parameter rows.
std::vector<SemanticRow> const kSemanticRows = {
    {"a_position", 0, 0},   {"a_normal", 1, 1},   {"a_uv", 2, 2},        {"a_uv2", 3, 3},
    {"a_line", 4, 4},       {"a_pattern", 5, 5},  {"a_binormal", 6, 6},  {"a_color", 7, 7},
    {"a_position_s", 8, 0}, {"a_normal_b", 9, 1}, {"a_normal_s", 10, 1}, {"a_uv_s", 11, 2},
    {"a_uv_b", 12, 2},      {"a_line_s", 13, 4},  {"a_color_b", 14, 7},  {"a_flag", 15, 15},
};

TEST(VertexSemanticTables, BothDirectionsEqualTheRows) {
    std::map<std::string, int> byName;
    std::map<int, std::string> bySemantic;
    for (auto const& row : kSemanticRows) {
        byName.emplace(row.name, row.semantic);
        bySemantic.emplace(row.semantic, row.name);
    }
    // The table is expected in order of name and not of number, so a_binormal with 6 comes ahead
    // of a_position with 0.
    EXPECT_EQ(contents(
                  StringToVertexSemantic, [](std::string_view k) { return std::string(k); },
                  [](VertexSemantic v) { return static_cast<int>(v); }),
              ByName(byName.begin(), byName.end()));
    EXPECT_EQ(contents(
                  VertexSemanticToString, [](VertexSemantic k) { return static_cast<int>(k); },
                  [](std::string_view v) { return std::string(v); }),
              ByNumber(bySemantic.begin(), bySemantic.end()));
    // NoSemantic is a value of the enumeration without a name, so a caller that may hold it has to
    // test for it before using at.
    EXPECT_FALSE(VertexSemanticToString.contains(VertexSemantic::NoSemantic));
    // a_position_b looks plausible because normal, uv and color have a _b form, but names are
    // matched as listed and not put together from a base and a suffix.
    for (std::string_view name : {"a_Position", "a_flags", "a_uv3", "a_position_b", ""}) {
        EXPECT_FALSE(StringToVertexSemantic.contains(name)) << name;
    }
}

// For example a_normal_b (9) and a_normal_s (10) both give a_normal (1), while an unpacked
// semantic such as a_flag (15) gives itself.
TEST(VertexSemanticTables, PackedVariantsFoldOntoTheirBase) {
    for (auto const& row : kSemanticRows) {
        EXPECT_EQ(static_cast<int>(BaseVertexSemantic(static_cast<VertexSemantic>(row.semantic))), row.base)
            << row.name;
    }
}

}  // namespace
