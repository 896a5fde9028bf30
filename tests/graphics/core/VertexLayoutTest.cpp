/*
 * Checks the shared vertex layouts, their name table and the two types beneath them,
 * VertexComponent and VertexAttribute, against expectations written out by hand. kLayouts states
 * what each factory function must return, while kSemantics and kTypes turn the strings in its rows
 * into enum numbers, element sizes and reader functions, so renumbering an enumerator fails a test
 * as surely as moving a byte. Three tests walk kLayouts. The rest build attributes directly to
 * reach cases the rows do not: duplicate semantics, semantics outside the slots, and shapes
 * without a reader. The tables are const, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace {

using namespace varmo::graphics;
using ByName = std::vector<std::pair<std::string, int>>;
using namespace varmo::graphics::buffer;
using varmo::test::LogCapture;

using LayoutPtr = std::shared_ptr<const VertexComponent>;

// One expected attribute. The two strings are keys into kSemantics and kTypes and are looked up
// with at(), so a misspelt one throws instead of passing unnoticed. The count must stay within 2
// to 4, because the layout test uses count - 2 as an index into the readers.
struct AttributeRow {
    std::string semantic;
    std::string type;
    std::uint32_t count;
    std::uint32_t offset;
};

// One expected layout. A negative enumValue changes what the name table test demands: the name
// must then be missing from the table.
struct LayoutRow {
    std::string name;
    // A plain function pointer, so a factory fits here only if it takes no arguments and returns
    // exactly this shared pointer type.
    LayoutPtr (*get)();
    int enumValue;  // -1: the layout has no name in the enumeration
    // Also the expected stride of each attribute. The rows are packed without padding: PsT has
    // three Int16 (6 bytes) and two Float32 (8 bytes), which gives 14, with a_uv at offset 6.
    int vertexSize;
    // Order matters, since the rows are compared with the layout's attribute list index by index.
    std::vector<AttributeRow> attributes;
};

// Every shared layout: name, factory, enumeration value, vertex size and
// attributes (semantic, element type x components at byte offset).
std::vector<LayoutRow> const kLayouts = {
    {"P", &VertexComponentPreset::GetP, 0, 12, {{"a_position", "Float32", 3, 0}}},
    {"N", &VertexComponentPreset::GetN, 1, 12, {{"a_normal", "Float32", 3, 0}}},
    {"C", &VertexComponentPreset::GetC, 2, 12, {{"a_color", "Float32", 3, 0}}},
    {"T", &VertexComponentPreset::GetT, 3, 8, {{"a_uv", "Float32", 2, 0}}},
    {"PN",
     &VertexComponentPreset::GetPN,
     4,
     24,
     {{"a_position", "Float32", 3, 0}, {"a_normal", "Float32", 3, 12}}},
    {"PT",
     &VertexComponentPreset::GetPT,
     5,
     20,
     {{"a_position", "Float32", 3, 0}, {"a_uv", "Float32", 2, 12}}},
    {"PsT",
     &VertexComponentPreset::GetPsT,
     6,
     14,
     {{"a_position", "Int16", 3, 0}, {"a_uv", "Float32", 2, 6}}},
    {"PsTb", &VertexComponentPreset::GetPsTb, 7, 8, {{"a_position", "Int16", 3, 0}, {"a_uv", "Int8", 2, 6}}},
    {"PTD",
     &VertexComponentPreset::GetPTD,
     8,
     28,
     {{"a_position", "Float32", 3, 0}, {"a_uv", "Float32", 2, 12}, {"a_uv2", "Float32", 2, 20}}},
    {"P4T",
     &VertexComponentPreset::GetP4T,
     9,
     24,
     {{"a_position", "Float32", 4, 0}, {"a_uv", "Float32", 2, 16}}},
    {"PNC",
     &VertexComponentPreset::GetPNC,
     10,
     36,
     {{"a_position", "Float32", 3, 0}, {"a_normal", "Float32", 3, 12}, {"a_color", "Float32", 3, 24}}},
    {"PNT",
     &VertexComponentPreset::GetPNT,
     11,
     32,
     {{"a_position", "Float32", 3, 0}, {"a_normal", "Float32", 3, 12}, {"a_uv", "Float32", 2, 24}}},
    {"PsNsTs",
     &VertexComponentPreset::GetPsNsTs,
     12,
     16,
     {{"a_position", "Int16", 3, 0}, {"a_normal", "Int16", 3, 6}, {"a_uv", "Int16", 2, 12}}},
    {"Ps4Ts",
     &VertexComponentPreset::GetPs4Ts,
     13,
     12,
     {{"a_position", "Int16", 4, 0}, {"a_uv", "Int16", 2, 8}}},
    {"Ps4Nb4",
     &VertexComponentPreset::GetPs4Nb4,
     14,
     12,
     {{"a_position", "Int16", 4, 0}, {"a_normal", "Int8", 4, 8}}},
    {"PNTC",
     &VertexComponentPreset::GetPNTC,
     15,
     48,
     {{"a_position", "Float32", 3, 0},
      {"a_normal", "Float32", 3, 12},
      {"a_uv", "Float32", 2, 24},
      {"a_color", "Float32", 4, 32}}},
    {"Ps4", &VertexComponentPreset::GetPs4, 16, 8, {{"a_position", "Int16", 4, 0}}},
    {"P4", &VertexComponentPreset::GetP4, 17, 16, {{"a_position", "Float32", 4, 0}}},
    {"P4Cb4",
     &VertexComponentPreset::GetP4Cb4,
     18,
     20,
     {{"a_position", "Float32", 4, 0}, {"a_color", "UInt8", 4, 16}}},
    {"P4N4",
     &VertexComponentPreset::GetP4N4,
     19,
     32,
     {{"a_position", "Float32", 4, 0}, {"a_normal", "Float32", 4, 16}}},
    {"P4N4T4",
     &VertexComponentPreset::GetP4N4T4,
     20,
     48,
     {{"a_position", "Float32", 4, 0}, {"a_normal", "Float32", 4, 16}, {"a_uv", "Float32", 4, 32}}},
    {"P4N4T4T4",
     &VertexComponentPreset::GetP4N4T4T4,
     21,
     64,
     {{"a_position", "Float32", 4, 0},
      {"a_normal", "Float32", 4, 16},
      {"a_uv", "Float32", 4, 32},
      {"a_uv2", "Float32", 4, 48}}},
    {"P4N4LN4",
     &VertexComponentPreset::GetP4N4LN4,
     22,
     48,
     {{"a_position", "Float32", 4, 0}, {"a_normal", "Float32", 4, 16}, {"a_line", "Float32", 4, 32}}},
    {"P4Ns4LNs4",
     &VertexComponentPreset::GetP4Ns4LNs4,
     23,
     32,
     {{"a_position", "Float32", 4, 0}, {"a_normal", "Int16", 4, 16}, {"a_line", "Int16", 4, 24}}},
    {"Ps4Ns4LNs4",
     &VertexComponentPreset::GetPs4Ns4LNs4,
     24,
     24,
     {{"a_position", "Int16", 4, 0}, {"a_normal", "Int16", 4, 8}, {"a_line", "Int16", 4, 16}}},
    {"Pb4Ns4LNs4",
     &VertexComponentPreset::GetPb4Ns4LNs4,
     25,
     20,
     {{"a_position", "Int8", 4, 0}, {"a_normal", "Int16", 4, 4}, {"a_line", "Int16", 4, 12}}},
    {"P4N4LN4PT4",
     &VertexComponentPreset::GetP4N4LN4PT4,
     26,
     64,
     {{"a_position", "Float32", 4, 0},
      {"a_normal", "Float32", 4, 16},
      {"a_line", "Float32", 4, 32},
      {"a_pattern", "Float32", 4, 48}}},
    {"P2T2",
     &VertexComponentPreset::GetP2T2,
     27,
     16,
     {{"a_position", "Float32", 2, 0}, {"a_uv", "Float32", 2, 8}}},
    {"P2Ts2",
     &VertexComponentPreset::GetP2Ts2,
     28,
     12,
     {{"a_position", "Float32", 2, 0}, {"a_uv", "Int16", 2, 8}}},
    {"Ps2Ts2",
     &VertexComponentPreset::GetPs2Ts2,
     29,
     8,
     {{"a_position", "Int16", 2, 0}, {"a_uv", "Int16", 2, 4}}},
    {"Pb2Ts2",
     &VertexComponentPreset::GetPb2Ts2,
     30,
     6,
     {{"a_position", "Int8", 2, 0}, {"a_uv", "Int16", 2, 2}}},
    {"DFVertex",
     &VertexComponentPreset::GetDFVertex,
     31,
     44,
     {{"a_position", "Float32", 4, 0},
      {"a_normal", "Int16", 2, 16},
      {"a_uv", "Int16", 2, 20},
      {"a_line", "Float32", 4, 24},
      {"a_flag", "Int8", 4, 40}}},
    {"DFsVertex",
     &VertexComponentPreset::GetDFsVertex,
     32,
     36,
     {{"a_position", "Int16", 4, 0},
      {"a_normal", "Int16", 2, 8},
      {"a_uv", "Int16", 2, 12},
      {"a_line", "Float32", 4, 16},
      {"a_flag", "Int8", 4, 32}}},
    {"VMVertex",
     &VertexComponentPreset::GetVMVertex,
     33,
     24,
     {{"a_position", "Float32", 4, 0}, {"a_uv", "Int16", 2, 16}, {"a_normal", "Int8", 4, 20}}},
    {"VMsVertex",
     &VertexComponentPreset::GetVMsVertex,
     34,
     16,
     {{"a_position", "Int16", 4, 0}, {"a_uv", "Int16", 2, 8}, {"a_normal", "Int8", 4, 12}}},
    {"P2", &VertexComponentPreset::GetP2, -1, 8, {{"a_position", "Float32", 2, 0}}},
    {"VMOVertex",
     &VertexComponentPreset::GetVMOVertex,
     -1,
     20,
     {{"a_position", "Float32", 4, 0}, {"a_uv", "Int16", 2, 16}}},
    {"VMOsVertex",
     &VertexComponentPreset::GetVMOsVertex,
     -1,
     12,
     {{"a_position", "Int16", 4, 0}, {"a_uv", "Int16", 2, 8}}},
    {"P4Ts2Nb4Vertex",
     &VertexComponentPreset::GetP4Ts2Nb4Vertex,
     -1,
     24,
     {{"a_position", "Float32", 4, 0}, {"a_uv", "Int16", 2, 16}, {"a_normal", "Int8", 4, 20}}},
    {"Ps4Ts2Nb4Vertex",
     &VertexComponentPreset::GetPs4Ts2Nb4Vertex,
     -1,
     16,
     {{"a_position", "Int16", 4, 0}, {"a_uv", "Int16", 2, 8}, {"a_normal", "Int8", 4, 12}}},
    {"P4Ts2Vertex",
     &VertexComponentPreset::GetP4Ts2Vertex,
     -1,
     20,
     {{"a_position", "Float32", 4, 0}, {"a_uv", "Int16", 2, 16}}},
    {"Ps4Ts2Vertex",
     &VertexComponentPreset::GetPs4Ts2Vertex,
     -1,
     12,
     {{"a_position", "Int16", 4, 0}, {"a_uv", "Int16", 2, 8}}},
};

// Slot number of each semantic the rows use. Numbers 6 and 8 to 14 do not occur, so those slots
// are expected to be empty in every layout of kLayouts.
std::map<std::string, int> const kSemantics = {
    {"a_position", 0}, {"a_normal", 1},  {"a_uv", 2},    {"a_uv2", 3},
    {"a_line", 4},     {"a_pattern", 5}, {"a_color", 7}, {"a_flag", 15},
};

// What a data type must bring with it: its number in the DataType enumeration, the bytes per
// component and the readers.
struct TypeRow {
    int value;
    std::uint32_t elementSize;
    // Indexed by component count minus 2, so three Int16 components use readers[1], the vector3
    // reader. Counts below 2 or above 4 would index outside the array.
    VertexAttributeReader readers[3];  // 2, 3 and 4 components
};

// UInt16, Int32 and UInt32 appear in no row of kLayouts; the last test of this group covers them.
// Numbers 0, 4, 8 and 10 are absent here, and
// ShapesWithoutAReaderKeepElementSizeFourAndReadNothing uses them as types that get no reader.
std::map<std::string, TypeRow> const kTypes = {
    {"Int8", {1, 1, {_func_read_int8_to_vector2, _func_read_int8_to_vector3, _func_read_int8_to_vector4}}},
    {"UInt8",
     {5, 1, {_func_read_uint8_to_vector2, _func_read_uint8_to_vector3, _func_read_uint8_to_vector4}}},
    {"Int16",
     {2, 2, {_func_read_int16_to_vector2, _func_read_int16_to_vector3, _func_read_int16_to_vector4}}},
    {"UInt16",
     {6, 2, {_func_read_uint16_to_vector2, _func_read_uint16_to_vector3, _func_read_uint16_to_vector4}}},
    {"Int32",
     {3, 4, {_func_read_int32_to_vector2, _func_read_int32_to_vector3, _func_read_int32_to_vector4}}},
    {"UInt32",
     {7, 4, {_func_read_uint32_to_vector2, _func_read_uint32_to_vector3, _func_read_uint32_to_vector4}}},
    {"Float32",
     {9, 4, {_func_read_float32_to_vector2, _func_read_float32_to_vector3, _func_read_float32_to_vector4}}},
};

// Expects the state of a slot that no attribute has claimed. Such a slot still reports Float32 and
// an element size of 4, so only the semantic, the zero count or the reader tell it from a used
// one. The reader is a real function rather than null, so calling it does nothing instead of
// crashing. The non-fatal EXPECT checks report each wrong field, labelled with the given text.
void expectEmptySlot(VertexAttribute const& a, std::string const& where) {
    EXPECT_EQ(a.semantic, VertexSemantic::NoSemantic) << where;
    EXPECT_EQ(static_cast<int>(a.semantic), 16) << where;
    EXPECT_EQ(a.componentCount, 0u) << where;
    EXPECT_EQ(a.stride, 0u) << where;
    EXPECT_EQ(a.offset, 0u) << where;
    EXPECT_EQ(a.elementSize, 4u) << where;
    EXPECT_EQ(a.dataType, DataType::Float32) << where;
    EXPECT_EQ(a.reader, &_func_read_nothing_to_vector4) << where;
}

// Walks the table once and checks each layout from three sides: the attribute list in order, the
// lookup by semantic, and the slots that must have stayed empty.
TEST(VertexComponentPreset, EveryLayoutMatchesItsRow) {
    // Guards against rows lost from the table, which would otherwise just shrink the coverage. It
    // has to be raised whenever a layout is added: 35 enumerated rows plus 7 with -1 make 42.
    ASSERT_EQ(kLayouts.size(), 42u);
    for (auto const& row : kLayouts) {
        SCOPED_TRACE(row.name);
        LayoutPtr const layout = row.get();
        // Fatal, because the next line dereferences the pointer. A failure here ends the whole
        // test, so the rows after it go unchecked.
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->getVertexSize(), row.vertexSize);

        auto const& attributes = layout->getVertexAttributes();
        // Must hold before the loop, which indexes both lists with the same i.
        ASSERT_EQ(attributes.size(), row.attributes.size());
        // Slots claimed by this layout; whatever is not in here must be empty.
        std::set<int> present;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            auto const& want = row.attributes[i];
            auto const& got = attributes[i];
            TypeRow const& type = kTypes.at(want.type);
            std::string const where = want.semantic;
            EXPECT_EQ(static_cast<int>(got.semantic), kSemantics.at(want.semantic)) << where;
            EXPECT_EQ(static_cast<int>(got.dataType), type.value) << where;
            EXPECT_EQ(got.componentCount, want.count) << where;
            EXPECT_EQ(got.offset, want.offset) << where;
            // The attributes are interleaved, so the step from one value to the same value of the
            // next vertex is the whole vertex, not the size of the attribute.
            EXPECT_EQ(got.stride, static_cast<std::uint32_t>(row.vertexSize)) << where;
            EXPECT_EQ(got.elementSize, type.elementSize) << where;
            EXPECT_EQ(got.reader, type.readers[want.count - 2]) << where;

            // The slot of its semantic holds the same attribute.
            EXPECT_TRUE(layout->getVertexAttribute(got.semantic) == got) << where;
            // Compared separately because operator== of VertexAttribute leaves the reader out, as
            // EqualityComparesSixFieldsButNotTheReader shows.
            EXPECT_EQ(layout->getVertexAttribute(got.semantic).reader, got.reader) << where;
            present.insert(kSemantics.at(want.semantic));
        }
        auto const& slots = layout->getVertexAttributeArray();
        // Runs over all 16 slots. For layout P only slot 0 is present, so slots 1 to 15 are
        // checked, once in the array itself and once through the lookup, which must agree.
        for (int s = 0; s < 16; ++s) {
            if (present.count(s) == 0) {
                expectEmptySlot(slots[static_cast<std::size_t>(s)], "slot " + std::to_string(s));
                expectEmptySlot(layout->getVertexAttribute(static_cast<VertexSemantic>(s)),
                                "lookup " + std::to_string(s));
            }
        }
    }
}

// Callers may compare layouts by address, so each factory has to hand out the same object on every
// call and share it with no other factory.
TEST(VertexComponentPreset, EachFunctionReturnsOneObjectOfItsOwn) {
    std::set<VertexComponent const*> distinct;
    for (auto const& row : kLayouts) {
        LayoutPtr const first = row.get();
        // Both pointers are held at the same time. If a factory made a new object per call, the
        // two could not share an address by chance.
        LayoutPtr const second = row.get();
        EXPECT_EQ(first.get(), second.get()) << row.name;
        distinct.insert(first.get());
    }
    // Layouts that describe the same bytes are still separate objects.
    EXPECT_EQ(distinct.size(), kLayouts.size());
    // Both describe 20 bytes with four Float32 and two Int16. Comparing shared pointers compares
    // addresses, so equal content does not make them equal.
    EXPECT_NE(VertexComponentPreset::GetP4Ts2Vertex(), VertexComponentPreset::GetVMOVertex());
}

// Compares the name table with the enumerated rows in both directions: a missing, extra or wrongly
// numbered entry fails.
TEST(VertexComponentPreset, NameTableHoldsExactlyTheEnumeratedLayouts) {
    std::map<std::string, int> expected;
    for (auto const& row : kLayouts) {
        if (row.enumValue >= 0) {
            expected.emplace(row.name, row.enumValue);
        } else {
            // The seven layouts marked -1 can be reached only through their functions, never by
            // name.
            EXPECT_FALSE(StringToVertexComponentPresetEnum.contains(row.name)) << row.name;
        }
    }
    // emplace ignores a key that is already there, so two rows with the same name would show up
    // here as a count below 35.
    ASSERT_EQ(expected.size(), 35u);
    std::vector<std::pair<std::string, int>> actual;
    for (auto const& entry : StringToVertexComponentPresetEnum) {
        actual.emplace_back(std::string(entry.first), static_cast<int>(entry.second));
    }
    // The vectors are compared in order. expected comes from a std::map and is sorted by name, so
    // the table must also iterate in ascending name order, where capitals come before small
    // letters and P2T2 before P4.
    EXPECT_EQ(actual, ByName(expected.begin(), expected.end()));
    // Lookup takes the exact spelling: other case, a trailing space and the empty name are all
    // expected to miss.
    for (std::string_view name : {"p", "dfvertex", "DFVertex ", "VMsvertex", ""}) {
        EXPECT_FALSE(StringToVertexComponentPresetEnum.contains(name)) << name;
    }
    // Evaluated while compiling, so the table has to remain usable in constant expressions.
    static_assert(StringToVertexComponentPresetEnum.at("DFVertex") == VertexComponentPresets::DFVertex);
    static_assert(static_cast<int>(VertexComponentPresets::VMsVertex) == 34);
}

// Separates the two views of a layout: the list keeps what was passed in, while a slot has room
// for one attribute per semantic and the last one given wins.
TEST(VertexComponent, LaterAttributeOfASemanticTakesTheSlotAndTheListKeepsBoth) {
    VertexAttribute const first(VertexSemantic::Uv, 2, 16, 0, DataType::Float32);
    // Starts where the first ends: two Float32 fill bytes 0 to 7, four Int16 fill bytes 8 to 15,
    // which makes up the 16-byte vertex.
    VertexAttribute const second(VertexSemantic::Uv, 4, 16, 8, DataType::Int16);
    // Default-constructed. It counts in the list, giving a size of 3, yet the loop below expects
    // it to have filled none of the other slots.
    VertexAttribute const unlabelled;
    VertexComponent const layout(16, {first, second, unlabelled});

    ASSERT_EQ(layout.getVertexAttributes().size(), 3u);
    EXPECT_TRUE(layout.getVertexAttributes()[0] == first);
    EXPECT_TRUE(layout.getVertexAttributes()[1] == second);
    EXPECT_TRUE(layout.getVertexAttribute(VertexSemantic::Uv) == second);
    // Confirms through the reader that the slot was replaced as a whole, since == would not notice
    // a stale one.
    EXPECT_EQ(layout.getVertexAttribute(VertexSemantic::Uv).reader, &_func_read_int16_to_vector4);
    for (int s = 0; s < 16; ++s) {
        if (s != static_cast<int>(VertexSemantic::Uv)) {
            expectEmptySlot(layout.getVertexAttributeArray()[static_cast<std::size_t>(s)], std::to_string(s));
        }
    }
    // Semantics outside the slots answer with the empty attribute.
    expectEmptySlot(layout.getVertexAttribute(VertexSemantic::NoSemantic), "16");
    // Values below 0 and above 15 would fall outside the slot array, so the lookup has to answer
    // them without indexing it.
    expectEmptySlot(layout.getVertexAttribute(static_cast<VertexSemantic>(-1)), "-1");
    expectEmptySlot(layout.getVertexAttribute(static_cast<VertexSemantic>(99)), "99");
}

// Changes one field at a time on a copy of the same base, so a failing comparison points at
// exactly one field.
TEST(VertexAttribute, EqualityComparesSixFieldsButNotTheReader) {
    VertexAttribute const base(VertexSemantic::Normal, 3, 24, 12, DataType::Int16);
    VertexAttribute otherReader = base;
    otherReader.reader = &_func_read_nothing_to_vector4;
    EXPECT_TRUE(otherReader == base);

    // Lambdas without captures convert to plain function pointers. Each sets a value the base does
    // not have: the base has element size 2 from Int16, so 4 differs. Changing dataType to UInt16
    // directly leaves size and reader as they were, so only the type can cause the inequality.
    std::vector<std::pair<const char*, void (*)(VertexAttribute&)>> const changes = {
        {"semantic", [](VertexAttribute& a) { a.semantic = VertexSemantic::NormalS; }},
        {"componentCount", [](VertexAttribute& a) { a.componentCount = 4; }},
        {"stride", [](VertexAttribute& a) { a.stride = 20; }},
        {"offset", [](VertexAttribute& a) { a.offset = 0; }},
        {"elementSize", [](VertexAttribute& a) { a.elementSize = 4; }},
        {"dataType", [](VertexAttribute& a) { a.dataType = DataType::UInt16; }},
    };
    for (auto const& [field, change] : changes) {
        VertexAttribute changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << field;
    }
}

// The constructor must accept shapes it has no reader for: it keeps the arguments as given and
// falls back to the reader that does nothing.
TEST(VertexAttribute, ShapesWithoutAReaderKeepElementSizeFourAndReadNothing) {
    struct Case {
        std::uint32_t count;
        int type;
        bool logged;
    };
    // The count decides whether an error is logged. Counts 0, 1 and 5 log, even when the type is
    // unlisted as in {1, 4}, while counts 2 and above up to 4 with an unlisted type stay silent.
    std::vector<Case> const cases = {
        {1, 9, true},  {0, 9, true},  {5, 1, true},   {1, 4, true},   {3, 0, false},
        {3, 4, false}, {2, 8, false}, {4, 10, false}, {2, -3, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " type " + std::to_string(c.type));
        // Must exist before the attribute, because the constructor does the logging. A new one per
        // case keeps the counts apart.
        LogCapture log;
        VertexAttribute const a(VertexSemantic::Position, c.count, 4, 8, static_cast<DataType>(c.type));
        EXPECT_EQ(log.count("VertexAttribute element size < 2 error"), c.logged ? 1u : 0u);
        if (c.logged) {
            // Fatal, so the lines below never index an empty list. It also rules out a second
            // message beside the expected one.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].tag, "Z4rCore");
            EXPECT_EQ(log.lines()[0].level, varmo::common::LogLevel::Error);
        }
        EXPECT_EQ(a.semantic, VertexSemantic::Position);
        EXPECT_EQ(a.componentCount, c.count);
        EXPECT_EQ(a.stride, 4u);
        EXPECT_EQ(a.offset, 8u);
        EXPECT_EQ(static_cast<int>(a.dataType), c.type);
        // Holds for {5, 1} as well: Int8 would give an element size of 1 if the count had a
        // reader.
        EXPECT_EQ(a.elementSize, 4u);
        EXPECT_EQ(a.reader, &_func_read_nothing_to_vector4);
    }
}

// Covers all 21 pairs of seven types and three counts, and so the readers that no shared layout
// uses. One capture spans the loop, so a single message from any pair fails the test.
TEST(VertexAttribute, EveryTypeAndCountGetsItsReaderWithoutALog) {
    LogCapture log;
    for (auto const& [name, type] : kTypes) {
        for (std::uint32_t count = 2; count <= 4; ++count) {
            VertexAttribute const a(VertexSemantic::Color, count, 64, 0, static_cast<DataType>(type.value));
            // Name and count run together in the label: Int162 means Int16 with 2 components.
            EXPECT_EQ(a.elementSize, type.elementSize) << name << count;
            EXPECT_EQ(a.reader, type.readers[count - 2]) << name << count;
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
