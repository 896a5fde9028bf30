#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Color.h"
#include "varmo/platform/Geometry.h"
#include "varmo/platform/Image.h"

namespace varmo::sdk {

class PoiBadge;

/// How a text is drawn. Immutable; also the text style of the screen GUI's
/// text components.
class TextStyle {
public:
    /// No outline (thickness 0, clear colour), the default font, no extra
    /// character space, line space and aspect ratio 1.
    static std::shared_ptr<TextStyle> create(std::uint64_t fontSize, platform::Color fontColor);
    /// Every value is kept as given, but for a size or thickness past
    /// 2^31 - 1 (see fontSize).
    static std::shared_ptr<TextStyle> create(std::uint64_t fontSize, platform::Color fontColor,
                                             std::uint64_t strokeThickness, platform::Color strokeColor,
                                             std::string font, std::int64_t charSpace, float lineSpace,
                                             float aspectRatio);

    TextStyle(TextStyle const&) = delete;
    TextStyle& operator=(TextStyle const&) = delete;

    /// The glyph size in half points (pixels of a scale-2 screen, as every
    /// label size is: 20 measures 10 points). A size past 2^31 - 1 given to
    /// create (a negative one a host computed arrives as such) is taken as
    /// 0, which draws no glyphs, with a warning naming it as written; so is
    /// such a stroke thickness.
    std::uint64_t fontSize() const { return fontSize_; }
    /// The glyphs' colour.
    platform::Color fontColor() const { return fontColor_; }
    /// The outline's width in half points; 0 draws none. A label's text
    /// draws an outline of 4 at most.
    std::uint64_t strokeThickness() const { return strokeThickness_; }
    /// The outline's colour.
    platform::Color strokeColor() const { return strokeColor_; }
    /// The font's name, downloaded from the font service address when the
    /// engine lacks it; empty, or a font that cannot be had, draws with the
    /// default font.
    std::string const& font() const { return font_; }
    /// Extra half points between glyphs; a negative value counts as 0. Read for
    /// POI text lines only (a wave text and the GUI space glyphs their own
    /// way).
    std::int64_t charSpace() const { return charSpace_; }
    /// The distance between text lines in line heights; below 1 counts as
    /// 1. Read for POI text lines only: a POI style with a line space not
    /// finite is refused whole (LabelManager::addPoiStyle).
    float lineSpace() const { return lineSpace_; }
    /// The glyphs' width over their height, 1 as the font draws them. Read
    /// for POI text lines only: a POI style with one not above 0 is refused
    /// whole (LabelManager::addPoiStyle).
    float aspectRatio() const { return aspectRatio_; }

private:
    friend class detail::Creation<TextStyle>;
    TextStyle(std::uint64_t fontSize, platform::Color fontColor, std::uint64_t strokeThickness,
              platform::Color strokeColor, std::string font, std::int64_t charSpace, float lineSpace,
              float aspectRatio);

    std::uint64_t fontSize_;
    platform::Color fontColor_;
    std::uint64_t strokeThickness_;
    platform::Color strokeColor_;
    std::string font_;
    std::int64_t charSpace_;
    float lineSpace_;
    float aspectRatio_;
};

/// The style of one text line of a POI. The host may replace its text style
/// at any time; a registered POI style reads it when its registration runs.
class PoiTextLineStyle {
public:
    /// Size 20, black glyphs with a white outline of width 2.
    static std::shared_ptr<PoiTextLineStyle> create();
    /// The text style is the host's, shared; a null one draws the line in
    /// the engine's start values (size 14, white, no outline).
    static std::shared_ptr<PoiTextLineStyle> create(std::shared_ptr<TextStyle> textStyle);

    PoiTextLineStyle(PoiTextLineStyle const&) = delete;
    PoiTextLineStyle& operator=(PoiTextLineStyle const&) = delete;

    /// The line's text style; a change reaches the POI styles whose
    /// registration has not run yet (it runs in the next frame), not those
    /// the engine already holds.
    ///@{
    std::shared_ptr<TextStyle> const& textStyle() const { return textStyle_; }
    void setTextStyle(std::shared_ptr<TextStyle> textStyle) { textStyle_ = std::move(textStyle); }
    ///@}

private:
    friend class detail::Creation<PoiTextLineStyle>;
    explicit PoiTextLineStyle(std::shared_ptr<TextStyle> textStyle);

    std::shared_ptr<TextStyle> textStyle_;
};

/// The text part of a per-level POI style. The entrance flag's accessor is
/// spelled `enableEntranceTransiion`: the bridge asks for it by that name.
class PoiTextStyle {
public:
    /// No layouts; they are set afterwards.
    static std::shared_ptr<PoiTextStyle> create(PoiTransition transition, bool enableEntranceTransition,
                                                bool enableExitTransition,
                                                std::vector<std::shared_ptr<PoiTextLineStyle>> textLineStyles);

    PoiTextStyle(PoiTextStyle const&) = delete;
    PoiTextStyle& operator=(PoiTextStyle const&) = delete;

    /// How the text comes into view and leaves it.
    PoiTransition transition() const { return transition_; }
    /// Whether the entrance transition plays when a POI moves to this
    /// per-level style from another.
    bool enableEntranceTransiion() const { return enableEntranceTransition_; }
    /// Whether the exit transition plays when a POI leaves this per-level
    /// style for another.
    bool enableExitTransition() const { return enableExitTransition_; }
    /// One entry per text line; a POI text's style index points into it.
    std::vector<std::shared_ptr<PoiTextLineStyle>> const& textLineStyles() const { return textLineStyles_; }

    /// Candidate placements, in order of preference. The typed list is
    /// stored unchanged.
    /// Empty (the default) puts the text below the icon.
    ///@{
    std::vector<PoiTextLayout> const& textLayouts() const { return textLayouts_; }
    void setTextLayouts(std::vector<PoiTextLayout> layouts) { textLayouts_ = std::move(layouts); }
    ///@}
    /// The integer form the bridge reads: the raw value of each layout.
    std::vector<std::int64_t> textLayoutValues() const;
    /// Replaces the layouts with the given values that name a layout (0 to
    /// 4), in order; any other value is skipped.
    void setTextLayoutValues(std::vector<std::int64_t> const& values);

private:
    friend class detail::Creation<PoiTextStyle>;
    PoiTextStyle(PoiTransition transition, bool enableEntranceTransition, bool enableExitTransition,
                 std::vector<std::shared_ptr<PoiTextLineStyle>> textLineStyles);

    PoiTransition transition_;
    bool enableEntranceTransition_;
    bool enableExitTransition_;
    std::vector<std::shared_ptr<PoiTextLineStyle>> textLineStyles_;
    std::vector<PoiTextLayout> textLayouts_;
};

/// The icon part of a per-level POI style. Immutable; the symbol and the
/// badge list may be absent. The entrance flag's accessor is spelled as the
/// bridge asks for it.
class PoiIconStyle {
public:
    /// Every value is kept as given; nothing is checked.
    static std::shared_ptr<PoiIconStyle> create(platform::ImagePtr symbol, platform::Point anchorPoint,
                                                PoiTransition transition, bool enableEntranceTransition,
                                                bool enableExitTransition,
                                                std::optional<std::vector<std::shared_ptr<PoiBadge>>> badges);

    PoiIconStyle(PoiIconStyle const&) = delete;
    PoiIconStyle& operator=(PoiIconStyle const&) = delete;

    /// The icon's image, drawn one image pixel to a half point (a pixel of a
    /// scale-2 screen) whatever the image's own scale; null draws no icon.
    platform::ImagePtr const& symbol() const { return symbol_; }
    /// The icon's point that sits on the POI's position, as fractions of the
    /// icon's width and height from its top left corner: (0.5, 0.5) the
    /// centre, (0.5, 1) the middle of the bottom edge.
    platform::Point anchorPoint() const { return anchorPoint_; }
    /// How the icon comes into view and leaves it.
    PoiTransition transition() const { return transition_; }
    /// As PoiTextStyle::enableEntranceTransiion, for the icon.
    bool enableEntranceTransiion() const { return enableEntranceTransition_; }
    /// As PoiTextStyle::enableExitTransition, for the icon.
    bool enableExitTransition() const { return enableExitTransition_; }
    /// The badges of every POI drawn with this per-level style, drawn over
    /// its icon. They start hidden: the POI's showStyleBadge and
    /// showAllStyleBadges show them (a badge shown stays shown across style
    /// entries that have one of its ID).
    std::optional<std::vector<std::shared_ptr<PoiBadge>>> const& badges() const { return badges_; }

private:
    friend class detail::Creation<PoiIconStyle>;
    PoiIconStyle(platform::ImagePtr symbol, platform::Point anchorPoint, PoiTransition transition,
                 bool enableEntranceTransition, bool enableExitTransition,
                 std::optional<std::vector<std::shared_ptr<PoiBadge>>> badges);

    platform::ImagePtr symbol_;
    platform::Point anchorPoint_;
    PoiTransition transition_;
    bool enableEntranceTransition_;
    bool enableExitTransition_;
    std::optional<std::vector<std::shared_ptr<PoiBadge>>> badges_;
};

/// A POI's look at one map level: an icon part, a text part or both.
/// Immutable.
class PerLevelPoiStyle {
public:
    /// An icon without text.
    static std::shared_ptr<PerLevelPoiStyle> createWithIconStyle(std::shared_ptr<PoiIconStyle> iconStyle,
                                                                 float padding, std::int64_t level);
    /// A text without icon.
    static std::shared_ptr<PerLevelPoiStyle> createWithTextStyle(std::shared_ptr<PoiTextStyle> textStyle,
                                                                 float padding, std::int64_t level);
    /// Either part may be null. Nothing is checked.
    static std::shared_ptr<PerLevelPoiStyle> create(std::shared_ptr<PoiIconStyle> iconStyle,
                                                    std::shared_ptr<PoiTextStyle> textStyle, float padding,
                                                    std::int64_t level);

    PerLevelPoiStyle(PerLevelPoiStyle const&) = delete;
    PerLevelPoiStyle& operator=(PerLevelPoiStyle const&) = delete;

    /// The icon part; null for none.
    std::shared_ptr<PoiIconStyle> const& iconStyle() const { return iconStyle_; }
    /// The text part; null for none.
    std::shared_ptr<PoiTextStyle> const& textStyle() const { return textStyle_; }
    /// The margin in half points added round the icon (and round the text when
    /// the text style has layouts) when labels compete for space; one not
    /// finite or negative gets the style refused whole
    /// (LabelManager::addPoiStyle).
    float padding() const { return padding_; }
    /// The map level (zoom step, 0 the whole world) from which this entry
    /// applies, up to the next entry's level; a level below the first
    /// entry's takes the first. The engine takes the low 32 bits.
    std::int64_t level() const { return level_; }

private:
    friend class detail::Creation<PerLevelPoiStyle>;
    PerLevelPoiStyle(std::shared_ptr<PoiIconStyle> iconStyle, std::shared_ptr<PoiTextStyle> textStyle,
                     float padding, std::int64_t level);

    std::shared_ptr<PoiIconStyle> iconStyle_;
    std::shared_ptr<PoiTextStyle> textStyle_;
    float padding_;
    std::int64_t level_;
};

/// A POI style: an ID and its per-level entries. Immutable.
class PoiStyle {
public:
    /// The entries are listed by ascending level (they are not sorted);
    /// a null entry is skipped with a warning when the style is registered.
    static std::shared_ptr<PoiStyle> create(std::string styleID,
                                            std::vector<std::shared_ptr<PerLevelPoiStyle>> styles);

    PoiStyle(PoiStyle const&) = delete;
    PoiStyle& operator=(PoiStyle const&) = delete;

    /// The ID a POI's options name (PoiOptions::styleID).
    std::string const& styleID() const { return styleID_; }
    /// The per-level entries, in the host's order.
    std::vector<std::shared_ptr<PerLevelPoiStyle>> const& styles() const { return styles_; }

private:
    friend class detail::Creation<PoiStyle>;
    PoiStyle(std::string styleID, std::vector<std::shared_ptr<PerLevelPoiStyle>> styles);

    std::string styleID_;
    std::vector<std::shared_ptr<PerLevelPoiStyle>> styles_;
};

/// A wave text's look at one map level. Immutable.
class PerLevelWaveTextStyle {
public:
    /// The text style's character space, line space and aspect ratio are not
    /// read; a null text style draws in the engine's start values.
    static std::shared_ptr<PerLevelWaveTextStyle> create(std::shared_ptr<TextStyle> textStyle,
                                                         std::int64_t level);

    PerLevelWaveTextStyle(PerLevelWaveTextStyle const&) = delete;
    PerLevelWaveTextStyle& operator=(PerLevelWaveTextStyle const&) = delete;

    /// The text's look; null for the engine's start values.
    std::shared_ptr<TextStyle> const& textStyle() const { return textStyle_; }
    /// As PerLevelPoiStyle::level.
    std::int64_t level() const { return level_; }

private:
    friend class detail::Creation<PerLevelWaveTextStyle>;
    PerLevelWaveTextStyle(std::shared_ptr<TextStyle> textStyle, std::int64_t level);

    std::shared_ptr<TextStyle> textStyle_;
    std::int64_t level_;
};

/// A wave-text style: an ID and its per-level entries. Immutable.
class WaveTextStyle {
public:
    /// As PoiStyle::create.
    static std::shared_ptr<WaveTextStyle> create(std::string styleID,
                                                 std::vector<std::shared_ptr<PerLevelWaveTextStyle>> styles);

    WaveTextStyle(WaveTextStyle const&) = delete;
    WaveTextStyle& operator=(WaveTextStyle const&) = delete;

    /// The ID a wave text's options name.
    std::string const& styleID() const { return styleID_; }
    /// The per-level entries, in the host's order.
    std::vector<std::shared_ptr<PerLevelWaveTextStyle>> const& styles() const { return styles_; }

private:
    friend class detail::Creation<WaveTextStyle>;
    WaveTextStyle(std::string styleID, std::vector<std::shared_ptr<PerLevelWaveTextStyle>> styles);

    std::string styleID_;
    std::vector<std::shared_ptr<PerLevelWaveTextStyle>> styles_;
};

}  // namespace varmo::sdk
