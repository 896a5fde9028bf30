/*
 * Builds the styles of polygon and polyline shapes in three nested layers: per-level entries go
 * into a style, and styles go into a set that carries an ID. The constructors are private, so
 * objects come from the create functions, where the overloads with fewer colour arguments forward
 * to the full ones and the list overloads start from an empty set. Entries and styles offer no way
 * to change them once made, while a set can still grow through addStyle. The layers hold one
 * another by shared pointer, so one style can sit in several sets.
 */
#include "varmo/api/shape/ShapeStyles.h"

#include <utility>

namespace varmo::sdk {

PerLevelPolygonStyle::PerLevelPolygonStyle(platform::Color color, std::uint64_t strokeWidth,
                                           platform::Color strokeColor, std::int64_t level)
    : color_(color), strokeWidth_(strokeWidth), strokeColor_(strokeColor), level_(level) {}

// The stroke width comes before the stroke colour here; PerLevelPolylineStyle::create takes the
// colour first.
std::shared_ptr<PerLevelPolygonStyle> PerLevelPolygonStyle::create(platform::Color color, std::uint64_t strokeWidth,
                                                                   platform::Color strokeColor, std::int64_t level) {
    return detail::Creation<PerLevelPolygonStyle>::make(color, strokeWidth, strokeColor, level);
}

std::shared_ptr<PerLevelPolygonStyle> PerLevelPolygonStyle::create(platform::Color color, std::int64_t level) {
    return create(color, 0, platform::Color::clear(), level);
}

// The list is kept as given, null entries included, unlike in the sets below, which leave null
// styles out.
PolygonStyle::PolygonStyle(std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles) : styles_(std::move(styles)) {}

std::shared_ptr<PolygonStyle> PolygonStyle::create(std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles) {
    return detail::Creation<PolygonStyle>::make(std::move(styles));
}

PolygonStyleSet::PolygonStyleSet(std::string styleSetID) : styleSetID_(std::move(styleSetID)) {}

std::shared_ptr<PolygonStyleSet> PolygonStyleSet::create(std::string styleSetID) {
    return detail::Creation<PolygonStyleSet>::make(std::move(styleSetID));
}

std::shared_ptr<PolygonStyleSet> PolygonStyleSet::create(std::string styleSetID,
                                                         std::vector<std::shared_ptr<PolygonStyle>> const& styles) {
    auto set = create(std::move(styleSetID));
    // The loop copies pointers, so the set shares the style objects with the caller but not the
    // vector. As addStyle skips null, {A, null, B} puts A at index 0 and B at index 1, not 2.
    for (auto const& style : styles) {
        set->addStyle(style);
    }
    return set;
}

// The list overload and direct calls both append through here, which is what keeps null out of
// styles_.
void PolygonStyleSet::addStyle(std::shared_ptr<PolygonStyle> style) {
    if (style) {
        styles_.push_back(std::move(style));
    }
}

PerLevelPolylineStyle::PerLevelPolylineStyle(platform::Color bodyColor, std::uint64_t bodyWidth,
                                             platform::Color strokeColor, std::uint64_t strokeWidth,
                                             std::int64_t level)
    : bodyColor_(bodyColor), bodyWidth_(bodyWidth), strokeColor_(strokeColor), strokeWidth_(strokeWidth),
      level_(level) {}

std::shared_ptr<PerLevelPolylineStyle> PerLevelPolylineStyle::create(platform::Color bodyColor,
                                                                     std::uint64_t bodyWidth,
                                                                     platform::Color strokeColor,
                                                                     std::uint64_t strokeWidth, std::int64_t level) {
    return detail::Creation<PerLevelPolylineStyle>::make(bodyColor, bodyWidth, strokeColor, strokeWidth,
                                                         level);
}

std::shared_ptr<PerLevelPolylineStyle> PerLevelPolylineStyle::create(platform::Color bodyColor,
                                                                     std::uint64_t bodyWidth, std::int64_t level) {
    return create(bodyColor, bodyWidth, platform::Color::clear(), 0, level);
}

PolylineStyle::PolylineStyle(std::vector<std::shared_ptr<PerLevelPolylineStyle>> styles)
    : styles_(std::move(styles)) {}

std::shared_ptr<PolylineStyle> PolylineStyle::create(std::vector<std::shared_ptr<PerLevelPolylineStyle>> styles) {
    return detail::Creation<PolylineStyle>::make(std::move(styles));
}

PolylineStyleSet::PolylineStyleSet(std::string styleSetID) : styleSetID_(std::move(styleSetID)) {}

std::shared_ptr<PolylineStyleSet> PolylineStyleSet::create(std::string styleSetID) {
    return detail::Creation<PolylineStyleSet>::make(std::move(styleSetID));
}

std::shared_ptr<PolylineStyleSet> PolylineStyleSet::create(std::string styleSetID,
                                                           std::vector<std::shared_ptr<PolylineStyle>> const& styles,
                                                           PolylineCapType capType) {
    auto set = create(std::move(styleSetID));
    // Going through addStyle instead of taking the vector whole leaves null styles out here too:
    // {null, A} gives a set with A at index 0.
    for (auto const& style : styles) {
        set->addStyle(style);
    }
    // The constructor takes only the ID and the class has no setter, so this overload is the way
    // to a cap type other than the default Square.
    set->capType_ = capType;
    return set;
}

void PolylineStyleSet::addStyle(std::shared_ptr<PolylineStyle> style) {
    if (style) {
        styles_.push_back(std::move(style));
    }
}

}  // namespace varmo::sdk
