#pragma once

#include <cstdint>

namespace varmo::sdk {

// Header enumerations of the label classes. Any raw value is representable
// and travels to the bridge unchanged; the named constants are the known ones.

/// Which kind of label layer a bridge message addresses. Another value makes
/// the bridge's command do nothing.
enum class LabelLayerType : std::int64_t {
    Label = 0,
    Lod = 1,
};

/// With which already placed labels a layer's labels must not overlap, and
/// whether the layer's placed labels are avoided by later layers.
enum class CompetitionType : std::int64_t {
    None = 0,
    All = 1,
    Upper = 2,
    UpperLower = 3,
    UpperSame = 4,
    Same = 5,
    SameLower = 6,
    Lower = 7,
};

/// Whether a label's icon competes before its text; any value but IconFirst
/// makes icon and text compete together.
enum class CompetitionUnit : std::int64_t {
    IconAndText = 0,
    IconFirst = 1,
};

/// The order in which the engine places a layer's labels; any value but
/// ClosestToLowerLeft places them by rank, highest first.
enum class OrderingType : std::int64_t {
    Rank = 0,
    ClosestToLowerLeft = 1,
};

/// How the engine transforms a POI. Only the badge-less decal type has a
/// known meaning here; PoiOptions defaults to the raw value 1.
enum class PoiTransformType : std::int64_t {
    AbsoluteRotationDecal = 3,
};

/// How a part of a label comes into or goes out of view; other values
/// mean none.
enum class TransitionType : std::int64_t {
    None = 0,
    Fade = 1,
    Scale = 2,
};

/// Where a POI's text sits relative to its icon.
enum class PoiTextLayout : std::int64_t {
    Center = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
    Right = 4,
};

/// How the icon or the text of a POI comes into view and goes out of it, as
/// it is placed or loses its place, and as it moves between per-level
/// styles; passed by value.
struct PoiTransition {
    /// As it comes into view; None by default.
    TransitionType entrance = TransitionType::None;
    /// As it goes out of view; None by default.
    TransitionType exit = TransitionType::None;
    /// Exact comparison, member by member.
    bool operator==(PoiTransition const&) const = default;
};

}  // namespace varmo::sdk
