/*
 * Gives the shared vertex layouts their names and their access points. A text name is looked up in
 * a compile-time table to get an enumerator, and each enumerator has a getter of the same name
 * with Get in front, which returns the layout object. The enumerators run from 0 to 34 without
 * gaps, and the table has one row for each, so adding a named layout means a new enumerator, a new
 * row, both counts of 35 raised, and a getter. Some further layouts have a getter but no name.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "varmo/graphics/NameTable.h"
#include "varmo/graphics/buffer/VertexComponent.h"

namespace varmo::graphics::buffer {

// Names of the shared layouts that effect descriptions may refer to. Letters
// abbreviate the attributes (P position, N normal, T texture coordinate, C
// colour, D second texture coordinate, L line data, PT pattern, DF
// distance-field line vertex, VM vector-mesh vertex); a digit is a component
// count, "s" marks 16-bit and "b" 8-bit integers, no letter 32-bit floats.
enum class VertexComponentPresets : std::int32_t {
    // Without a digit, P, N and C stand for three components and T for two; PNTC is the exception,
    // with a four-component colour.
    P = 0,
    N = 1,
    C = 2,
    T = 3,
    PN = 4,
    PT = 5,
    // The mark belongs to the letter before it: the position is 16-bit, the T after it is still a
    // float pair.
    PsT = 6,
    // Here "b" applies to T alone: 6 bytes of position and 2 of texture coordinate.
    PsTb = 7,
    // T and D are stored as Uv and Uv2.
    PTD = 8,
    P4T = 9,
    PNC = 10,
    PNT = 11,
    PsNsTs = 12,
    Ps4Ts = 13,
    Ps4Nb4 = 14,
    // Letter order is storage order, so the colour comes after the texture coordinate.
    PNTC = 15,
    Ps4 = 16,
    P4 = 17,
    // "Cb4" is unsigned bytes, while "b" after P, N or T means signed ones.
    P4Cb4 = 18,
    P4N4 = 19,
    P4N4T4 = 20,
    // The second T4 is Uv2, the same semantic that PTD spells as D.
    P4N4T4T4 = 21,
    // LN is one attribute, the line data, not an L followed by another normal.
    P4N4LN4 = 22,
    P4Ns4LNs4 = 23,
    Ps4Ns4LNs4 = 24,
    Pb4Ns4LNs4 = 25,
    // PT after LN4 is the pattern attribute; in the name PT alone it is position and texture
    // coordinate.
    P4N4LN4PT4 = 26,
    P2T2 = 27,
    P2Ts2 = 28,
    Ps2Ts2 = 29,
    Pb2Ts2 = 30,
    // The name does not spell out its attributes: position, normal, texture coordinate, line data
    // and flag, 44 bytes in all.
    DFVertex = 31,
    // The "s" covers the position only, which drops from floats to 16 bits; the line data keeps
    // its floats.
    DFsVertex = 32,
    // Position, then texture coordinate, then a normal in signed bytes: 24 bytes.
    VMVertex = 33,
    // As above with a 16-bit position, 16 bytes.
    VMsVertex = 34,
};

// Layout name -> VertexComponentPresets value.
inline constexpr auto StringToVertexComponentPresetEnum =
    MakeNameTable<35>(std::array<NameTableEntry<std::string_view, VertexComponentPresets>, 35>{{
        {"P", VertexComponentPresets::P},
        {"N", VertexComponentPresets::N},
        {"C", VertexComponentPresets::C},
        {"T", VertexComponentPresets::T},
        {"PN", VertexComponentPresets::PN},
        {"PT", VertexComponentPresets::PT},
        {"PsT", VertexComponentPresets::PsT},
        {"PsTb", VertexComponentPresets::PsTb},
        {"PTD", VertexComponentPresets::PTD},
        {"P4T", VertexComponentPresets::P4T},
        {"PNC", VertexComponentPresets::PNC},
        {"PNT", VertexComponentPresets::PNT},
        {"PsNsTs", VertexComponentPresets::PsNsTs},
        {"Ps4Ts", VertexComponentPresets::Ps4Ts},
        {"Ps4Nb4", VertexComponentPresets::Ps4Nb4},
        {"PNTC", VertexComponentPresets::PNTC},
        {"Ps4", VertexComponentPresets::Ps4},
        {"P4", VertexComponentPresets::P4},
        {"P4Cb4", VertexComponentPresets::P4Cb4},
        {"P4N4", VertexComponentPresets::P4N4},
        {"P4N4T4", VertexComponentPresets::P4N4T4},
        {"P4N4T4T4", VertexComponentPresets::P4N4T4T4},
        {"P4N4LN4", VertexComponentPresets::P4N4LN4},
        {"P4Ns4LNs4", VertexComponentPresets::P4Ns4LNs4},
        {"Ps4Ns4LNs4", VertexComponentPresets::Ps4Ns4LNs4},
        {"Pb4Ns4LNs4", VertexComponentPresets::Pb4Ns4LNs4},
        {"P4N4LN4PT4", VertexComponentPresets::P4N4LN4PT4},
        {"P2T2", VertexComponentPresets::P2T2},
        {"P2Ts2", VertexComponentPresets::P2Ts2},
        {"Ps2Ts2", VertexComponentPresets::Ps2Ts2},
        {"Pb2Ts2", VertexComponentPresets::Pb2Ts2},
        {"DFVertex", VertexComponentPresets::DFVertex},
        {"DFsVertex", VertexComponentPresets::DFsVertex},
        {"VMVertex", VertexComponentPresets::VMVertex},
        {"VMsVertex", VertexComponentPresets::VMsVertex},
    }});

// The shared layouts. Each is built once, on the first call from whichever
// thread, and every later call returns the same object.
class VertexComponentPreset {
public:
    // Each getter returns a shared_ptr by value to a const layout, so callers may keep it for as
    // long as they like but cannot alter what the others see.
    static std::shared_ptr<const VertexComponent> GetP();
    static std::shared_ptr<const VertexComponent> GetN();
    static std::shared_ptr<const VertexComponent> GetC();
    static std::shared_ptr<const VertexComponent> GetT();
    static std::shared_ptr<const VertexComponent> GetPN();
    static std::shared_ptr<const VertexComponent> GetPT();
    static std::shared_ptr<const VertexComponent> GetPsT();
    static std::shared_ptr<const VertexComponent> GetPsTb();
    static std::shared_ptr<const VertexComponent> GetPTD();
    static std::shared_ptr<const VertexComponent> GetP4T();
    static std::shared_ptr<const VertexComponent> GetPNC();
    static std::shared_ptr<const VertexComponent> GetPNT();
    static std::shared_ptr<const VertexComponent> GetPsNsTs();
    static std::shared_ptr<const VertexComponent> GetPs4Ts();
    static std::shared_ptr<const VertexComponent> GetPs4Nb4();
    static std::shared_ptr<const VertexComponent> GetPNTC();
    static std::shared_ptr<const VertexComponent> GetPs4();
    static std::shared_ptr<const VertexComponent> GetP4();
    static std::shared_ptr<const VertexComponent> GetP4Cb4();
    static std::shared_ptr<const VertexComponent> GetP4N4();
    static std::shared_ptr<const VertexComponent> GetP4N4T4();
    static std::shared_ptr<const VertexComponent> GetP4N4T4T4();
    static std::shared_ptr<const VertexComponent> GetP4N4LN4();
    static std::shared_ptr<const VertexComponent> GetP4Ns4LNs4();
    static std::shared_ptr<const VertexComponent> GetPs4Ns4LNs4();
    static std::shared_ptr<const VertexComponent> GetPb4Ns4LNs4();
    static std::shared_ptr<const VertexComponent> GetP4N4LN4PT4();
    static std::shared_ptr<const VertexComponent> GetP2T2();
    static std::shared_ptr<const VertexComponent> GetP2Ts2();
    static std::shared_ptr<const VertexComponent> GetPs2Ts2();
    static std::shared_ptr<const VertexComponent> GetPb2Ts2();
    static std::shared_ptr<const VertexComponent> GetDFVertex();
    static std::shared_ptr<const VertexComponent> GetDFsVertex();
    static std::shared_ptr<const VertexComponent> GetVMVertex();
    static std::shared_ptr<const VertexComponent> GetVMsVertex();

    // Layouts without a name in VertexComponentPresets.
    static std::shared_ptr<const VertexComponent> GetP2();
    // The VM layouts without their normal, with float and 16-bit positions: 20 and 12 bytes.
    static std::shared_ptr<const VertexComponent> GetVMOVertex();
    static std::shared_ptr<const VertexComponent> GetVMOsVertex();
    // Same contents as GetVMVertex, and the next one as GetVMsVertex, but distinct objects.
    static std::shared_ptr<const VertexComponent> GetP4Ts2Nb4Vertex();
    static std::shared_ptr<const VertexComponent> GetPs4Ts2Nb4Vertex();
    // Same contents as GetVMOVertex, and the next one as GetVMOsVertex, again as distinct objects.
    static std::shared_ptr<const VertexComponent> GetP4Ts2Vertex();
    static std::shared_ptr<const VertexComponent> GetPs4Ts2Vertex();
};

}  // namespace varmo::graphics::buffer
