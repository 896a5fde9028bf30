#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/platform/Geometry.h"
#include "varmo/platform/Image.h"

namespace varmo::sdk {

/// One text line of a POI and the index of the text-line style it is drawn
/// with. Immutable; nothing is checked (an index beyond the style's lines
/// travels as it is).
class PoiText {
public:
    static std::shared_ptr<PoiText> create(std::string text, std::uint64_t styleIndex);

    PoiText(PoiText const&) = delete;
    PoiText& operator=(PoiText const&) = delete;

    std::string const& text() const { return text_; }
    std::uint64_t styleIndex() const { return styleIndex_; }

private:
    PoiText(std::string text, std::uint64_t styleIndex);

    std::string text_;
    std::uint64_t styleIndex_;
};

/// A small image shown beside a POI. Immutable; the image may be absent.
class PoiBadge {
public:
    static std::shared_ptr<PoiBadge> create(std::string badgeID, platform::ImagePtr image, platform::Point offset,
                                            std::int64_t zOrder);

    PoiBadge(PoiBadge const&) = delete;
    PoiBadge& operator=(PoiBadge const&) = delete;

    std::string const& badgeID() const { return badgeID_; }
    platform::ImagePtr const& image() const { return image_; }
    /// Relative to the POI, handed to the engine as it is.
    platform::Point offset() const { return offset_; }
    std::int64_t zOrder() const { return zOrder_; }

private:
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

    std::optional<std::string> const& itemID() const { return itemID_; }
    std::string const& styleID() const { return styleID_; }
    void setStyleID(std::string styleID) { styleID_ = std::move(styleID); }
    std::int64_t rank() const { return rank_; }
    void setRank(std::int64_t rank) { rank_ = rank; }
    bool clickable() const { return clickable_; }
    void setClickable(bool clickable) { clickable_ = clickable; }
    PoiTransformType transformType() const { return transformType_; }
    void setTransformType(PoiTransformType type) { transformType_ = type; }

    /// Appends the line; the same object may be appended more than once.
    void addText(std::shared_ptr<PoiText> text);
    /// A copy of the list; the lines themselves are shared.
    std::vector<std::shared_ptr<PoiText>> texts() const { return texts_; }

private:
    explicit PoiOptions(std::string styleID);

    std::optional<std::string> itemID_;
    std::string styleID_;
    std::int64_t rank_ = 0;
    bool clickable_ = false;
    PoiTransformType transformType_{1};
    std::vector<std::shared_ptr<PoiText>> texts_;
};

}  // namespace varmo::sdk
