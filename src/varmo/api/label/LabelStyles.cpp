/*
 * Builds the objects that describe how POI labels and wave texts look, nested from a text style up
 * to a style with an ID. Each create() passes its arguments to a constructor through
 * detail::Creation, moving strings, lists and pointers along. Nested styles are held by shared
 * pointer, so one TextStyle can serve several lines or levels, and null parts are accepted. Apart
 * from font size, stroke thickness and text layout codes, values are stored as given;
 * LabelManager::addPoiStyle checks paddings, anchors, spacing and aspect ratios when a POI style
 * is added.
 */
#include "varmo/api/label/LabelStyles.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"

namespace varmo::sdk {

TextStyle::TextStyle(std::uint64_t fontSize, platform::Color fontColor, std::uint64_t strokeThickness,
                     platform::Color strokeColor, std::string font, std::int64_t charSpace, float lineSpace,
                     float aspectRatio)
    : fontSize_(fontSize),
      fontColor_(fontColor),
      strokeThickness_(strokeThickness),
      strokeColor_(strokeColor),
      font_(std::move(font)),
      charSpace_(charSpace),
      lineSpace_(lineSpace),
      aspectRatio_(aspectRatio) {}

// The short form has no stroke: thickness 0 and a clear colour. It goes through the full form, so
// the font size gets the same check.
std::shared_ptr<TextStyle> TextStyle::create(std::uint64_t fontSize, platform::Color fontColor) {
    return create(fontSize, fontColor, 0, platform::Color::clear(), "", 0, 1.0F, 1.0F);
}

std::shared_ptr<TextStyle> TextStyle::create(std::uint64_t fontSize, platform::Color fontColor,
                                             std::uint64_t strokeThickness, platform::Color strokeColor,
                                             std::string font, std::int64_t charSpace, float lineSpace,
                                             float aspectRatio) {
    // A negative size a host computed arrives near 2^64; the labels' signed
    // 32-bit fields would read it cut. It draws as 0, said once.
    for (auto const& [what, value] : {std::pair<char const*, std::uint64_t*>{"font size", &fontSize},
                                      {"stroke thickness", &strokeThickness}}) {
        // The list pairs each name with a pointer to the parameter itself, so writing 0 through it
        // changes what the constructor receives below. A host's -1, for instance, arrives as
        // 18446744073709551615. Both values are looked at, so two bad ones give two warnings.
        if (auto const bad = detail::refusedCount(what, *value)) {
            PublicLogger::logWarn("TextStyle: " + *bad + "; 0 taken");
            *value = 0;
        }
    }
    return detail::Creation<TextStyle>::make(fontSize, fontColor, strokeThickness, strokeColor,
                                             std::move(font), charSpace, lineSpace, aspectRatio);
}

PoiTextLineStyle::PoiTextLineStyle(std::shared_ptr<TextStyle> textStyle) : textStyle_(std::move(textStyle)) {}

// Default line: black text of size 20 with a white stroke of 2. Each call makes its own TextStyle,
// so two default lines do not share one.
std::shared_ptr<PoiTextLineStyle> PoiTextLineStyle::create() {
    constexpr platform::Color kBlack{0.0, 0.0, 0.0, 1.0};
    constexpr platform::Color kWhite{1.0, 1.0, 1.0, 1.0};
    return create(TextStyle::create(20, kBlack, 2, kWhite, "", 0, 1.0F, 1.0F));
}

// A null text style is stored as it is. LabelManager skips such a line when it checks a style.
std::shared_ptr<PoiTextLineStyle> PoiTextLineStyle::create(std::shared_ptr<TextStyle> textStyle) {
    return detail::Creation<PoiTextLineStyle>::make(std::move(textStyle));
}

// The text layouts are not among the arguments; setTextLayoutValues fills them in after creation.
PoiTextStyle::PoiTextStyle(PoiTransition transition, bool enableEntranceTransition, bool enableExitTransition,
                           std::vector<std::shared_ptr<PoiTextLineStyle>> textLineStyles)
    : transition_(transition),
      enableEntranceTransition_(enableEntranceTransition),
      enableExitTransition_(enableExitTransition),
      textLineStyles_(std::move(textLineStyles)) {}

std::shared_ptr<PoiTextStyle> PoiTextStyle::create(PoiTransition transition, bool enableEntranceTransition,
                                                   bool enableExitTransition,
                                                   std::vector<std::shared_ptr<PoiTextLineStyle>> textLineStyles) {
    return detail::Creation<PoiTextStyle>::make(transition, enableEntranceTransition, enableExitTransition,
                                                std::move(textLineStyles));
}

// Returns the layouts as their enum numbers in stored order. Codes accepted by setTextLayoutValues
// come back unchanged.
std::vector<std::int64_t> PoiTextStyle::textLayoutValues() const {
    std::vector<std::int64_t> values;
    values.reserve(textLayouts_.size());
    for (PoiTextLayout const layout : textLayouts_) {
        values.push_back(static_cast<std::int64_t>(layout));
    }
    return values;
}

// Replaces the whole list. Codes outside the enum's range are dropped without a warning, so the
// result can be shorter than the input; order and duplicates are kept. An empty input, or one with
// only bad codes, leaves no layouts.
void PoiTextStyle::setTextLayoutValues(std::vector<std::int64_t> const& values) {
    textLayouts_.clear();
    for (std::int64_t const value : values) {
        // The 64-bit number is compared before the cast, since casting first could turn a foreign
        // code into a layout without a name. The test relies on Center being the lowest
        // enumerator, Right the highest, and no gaps between them. Given the code one below Center
        // and then that of Right, only Right is stored.
        if (value >= static_cast<std::int64_t>(PoiTextLayout::Center) &&
            value <= static_cast<std::int64_t>(PoiTextLayout::Right)) {
            textLayouts_.push_back(static_cast<PoiTextLayout>(value));
        }
    }
}

// The badge list is optional, so an absent list and an empty one are stored as two different
// states.
PoiIconStyle::PoiIconStyle(platform::ImagePtr symbol, platform::Point anchorPoint, PoiTransition transition,
                           bool enableEntranceTransition, bool enableExitTransition,
                           std::optional<std::vector<std::shared_ptr<PoiBadge>>> badges)
    : symbol_(std::move(symbol)),
      anchorPoint_(anchorPoint),
      transition_(transition),
      enableEntranceTransition_(enableEntranceTransition),
      enableExitTransition_(enableExitTransition),
      badges_(std::move(badges)) {}

// The anchor point is not checked here. One that is not finite is refused later, when the POI
// style holding it is added to the LabelManager.
std::shared_ptr<PoiIconStyle> PoiIconStyle::create(platform::ImagePtr symbol, platform::Point anchorPoint,
                                                   PoiTransition transition, bool enableEntranceTransition,
                                                   bool enableExitTransition,
                                                   std::optional<std::vector<std::shared_ptr<PoiBadge>>> badges) {
    return detail::Creation<PoiIconStyle>::make(std::move(symbol), anchorPoint, transition,
                                                enableEntranceTransition, enableExitTransition,
                                                std::move(badges));
}

// Either pointer may be null, and the two short forms below depend on that.
PerLevelPoiStyle::PerLevelPoiStyle(std::shared_ptr<PoiIconStyle> iconStyle, std::shared_ptr<PoiTextStyle> textStyle,
                                   float padding, std::int64_t level)
    : iconStyle_(std::move(iconStyle)), textStyle_(std::move(textStyle)), padding_(padding), level_(level) {}

std::shared_ptr<PerLevelPoiStyle> PerLevelPoiStyle::createWithIconStyle(std::shared_ptr<PoiIconStyle> iconStyle,
                                                                         float padding, std::int64_t level) {
    // The null text style marks an entry with an icon only.
    return create(std::move(iconStyle), nullptr, padding, level);
}

std::shared_ptr<PerLevelPoiStyle> PerLevelPoiStyle::createWithTextStyle(std::shared_ptr<PoiTextStyle> textStyle,
                                                                         float padding, std::int64_t level) {
    // The mirror case: text only, so the icon style is null.
    return create(nullptr, std::move(textStyle), padding, level);
}

// The level is neither checked nor compared with other entries here. A negative or non-finite
// padding also passes, and is refused only when the style is added.
std::shared_ptr<PerLevelPoiStyle> PerLevelPoiStyle::create(std::shared_ptr<PoiIconStyle> iconStyle,
                                                           std::shared_ptr<PoiTextStyle> textStyle, float padding,
                                                           std::int64_t level) {
    return detail::Creation<PerLevelPoiStyle>::make(std::move(iconStyle), std::move(textStyle), padding,
                                                    level);
}

// Entries keep the host's order and null ones stay in place, so an index in a warning from
// addPoiStyle matches the list given here.
PoiStyle::PoiStyle(std::string styleID, std::vector<std::shared_ptr<PerLevelPoiStyle>> styles)
    : styleID_(std::move(styleID)), styles_(std::move(styles)) {}

std::shared_ptr<PoiStyle> PoiStyle::create(std::string styleID,
                                           std::vector<std::shared_ptr<PerLevelPoiStyle>> styles) {
    return detail::Creation<PoiStyle>::make(std::move(styleID), std::move(styles));
}

// Unlike a POI entry, a wave text entry has a single text style and no icon or padding.
PerLevelWaveTextStyle::PerLevelWaveTextStyle(std::shared_ptr<TextStyle> textStyle, std::int64_t level)
    : textStyle_(std::move(textStyle)), level_(level) {}

std::shared_ptr<PerLevelWaveTextStyle> PerLevelWaveTextStyle::create(std::shared_ptr<TextStyle> textStyle,
                                                                     std::int64_t level) {
    return detail::Creation<PerLevelWaveTextStyle>::make(std::move(textStyle), level);
}

WaveTextStyle::WaveTextStyle(std::string styleID, std::vector<std::shared_ptr<PerLevelWaveTextStyle>> styles)
    : styleID_(std::move(styleID)), styles_(std::move(styles)) {}

// The entries are taken over without a check for nulls or repeated levels.
std::shared_ptr<WaveTextStyle> WaveTextStyle::create(std::string styleID,
                                                     std::vector<std::shared_ptr<PerLevelWaveTextStyle>> styles) {
    return detail::Creation<WaveTextStyle>::make(std::move(styleID), std::move(styles));
}

}  // namespace varmo::sdk
