#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Geometry.h"
#include "varmo/platform/Image.h"

namespace varmo::sdk {

/// One text line of a POI and the index of the text-line style it is drawn
/// with. Immutable; nothing is checked (an index beyond the style's lines
/// travels as it is).
class PoiText {
public:
    /// The values as given.
    static std::shared_ptr<PoiText> create(std::string text, std::uint64_t styleIndex);

    PoiText(PoiText const&) = delete;
    PoiText& operator=(PoiText const&) = delete;

    /// The line's text, UTF-8; glyphs the font lacks come from the emoji
    /// font.
    std::string const& text() const { return text_; }
    /// The 0-based index into the text-line styles of the POI's per-level
    /// text style (PoiTextStyle::textLineStyles).
    std::uint64_t styleIndex() const { return styleIndex_; }

private:
    friend class detail::Creation<PoiText>;
    PoiText(std::string text, std::uint64_t styleIndex);

    std::string text_;
    std::uint64_t styleIndex_;
};

/// A small image shown beside a POI. Immutable; the image may be absent.
class PoiBadge {
public:
    /// The values as given.
    static std::shared_ptr<PoiBadge> create(std::string badgeID, platform::ImagePtr image, platform::Point offset,
                                            std::int64_t zOrder);

    PoiBadge(PoiBadge const&) = delete;
    PoiBadge& operator=(PoiBadge const&) = delete;

    /// Names the badge among the badges of one POI.
    std::string const& badgeID() const { return badgeID_; }
    /// The badge's picture, drawn one image pixel to a half point (a pixel
    /// of a scale-2 screen); null draws nothing.
    platform::ImagePtr const& image() const { return image_; }
    /// Where the badge's centre sits on the POI's icon, handed to the engine
    /// as it is: fractions of the icon's width and height from its top left
    /// corner, as PoiIconStyle::anchorPoint, whatever that anchor: (0.5,
    /// 0.5) the icon's centre, (1, 0) its top right corner, (1.5, 0.5) half
    /// an icon to the right of it. It follows the icon of each style entry.
    platform::Point offset() const { return offset_; }
    /// The drawing order among the decorations of one icon (higher above);
    /// the engine takes the low 32 bits.
    std::int64_t zOrder() const { return zOrder_; }

private:
    friend class detail::Creation<PoiBadge>;
    PoiBadge(std::string badgeID, platform::ImagePtr image, platform::Point offset, std::int64_t zOrder);

    std::string badgeID_;
    platform::ImagePtr image_;
    platform::Point offset_;
    std::int64_t zOrder_;
};

/// What a host states when it asks a label layer for a POI. One options
/// object may serve many POIs: the layer and the bridge read it when the POI
/// is requested, so a later change leaves POIs already made alone.
class PoiOptions {
public:
    /// No item ID (the layer makes one up), rank 0, not clickable, transform
    /// type 1 and no texts.
    static std::shared_ptr<PoiOptions> create(std::string styleID);
    /// The same, asking for the item ID `poiID`; "" is an ordinary ID.
    static std::shared_ptr<PoiOptions> create(std::string styleID, std::string poiID);

    PoiOptions(PoiOptions const&) = delete;
    PoiOptions& operator=(PoiOptions const&) = delete;

    /// The item ID asked for; none lets the layer make one up.
    std::optional<std::string> const& itemID() const { return itemID_; }
    /// The POI style (LabelManager::addPoiStyle) the POI is drawn with; an
    /// ID the view does not hold draws the default style, with a warning.
    ///@{
    std::string const& styleID() const { return styleID_; }
    void setStyleID(std::string styleID) { styleID_ = std::move(styleID); }
    ///@}
    /// The POI's rank: a layer ordered by rank places higher ranks first.
    ///@{
    std::int64_t rank() const { return rank_; }
    void setRank(std::int64_t rank) { rank_ = rank; }
    ///@}
    /// Whether a tap on the POI reaches the host's POI-tap handlers.
    ///@{
    bool clickable() const { return clickable_; }
    void setClickable(bool clickable) { clickable_ = clickable; }
    ///@}
    /// How the engine transforms the POI; the engine takes the low 32 bits.
    /// AbsoluteRotationDecal POIs get no badges.
    ///@{
    PoiTransformType transformType() const { return transformType_; }
    void setTransformType(PoiTransformType type) { transformType_ = type; }
    ///@}

    /// Appends the line; the same object may be appended more than once.
    void addText(std::shared_ptr<PoiText> text);
    /// A copy of the list; the lines themselves are shared.
    std::vector<std::shared_ptr<PoiText>> texts() const { return texts_; }

private:
    friend class detail::Creation<PoiOptions>;
    explicit PoiOptions(std::string styleID);

    std::optional<std::string> itemID_;
    std::string styleID_;
    std::int64_t rank_ = 0;
    bool clickable_ = false;
    PoiTransformType transformType_{1};
    std::vector<std::shared_ptr<PoiText>> texts_;
};

}  // namespace varmo::sdk
