#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPoint;

/// What a host states when it asks a label layer for a wave text: a text laid
/// along a line of points. Nothing is checked here: an empty text or an
/// absent or short line travels as it is (LabelLayer::addWaveText refuses a
/// rank or point the engine cannot use).
class WaveTextOptions {
public:
    /// No item ID (the layer makes one up), rank 0, empty text, no points.
    static std::shared_ptr<WaveTextOptions> create(std::string styleID);
    /// The same, asking for the item ID `waveTextID`.
    static std::shared_ptr<WaveTextOptions> create(std::string styleID, std::string waveTextID);

    WaveTextOptions(WaveTextOptions const&) = delete;
    WaveTextOptions& operator=(WaveTextOptions const&) = delete;

    /// The item ID asked for; none lets the layer make one up.
    std::optional<std::string> const& itemID() const { return itemID_; }
    /// The wave-text style (LabelManager::addWaveTextStyle) it is drawn
    /// with; an ID the view does not hold draws the default style, with a
    /// warning.
    ///@{
    std::string const& styleID() const { return styleID_; }
    void setStyleID(std::string styleID) { styleID_ = std::move(styleID); }
    ///@}
    /// The label's rank among its layer's labels; the engine reads it as a
    /// signed 64-bit value, so LabelLayer::addWaveText refuses one past
    /// 9223372036854775807 (it would rank lowest).
    ///@{
    std::uint64_t rank() const { return rank_; }
    void setRank(std::uint64_t rank) { rank_ = rank; }
    ///@}
    /// The text, UTF-8, drawn without emoji.
    ///@{
    std::string const& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    ///@}
    /// The line the text follows, in order; empty points are skipped with a
    /// warning. Read when the wave text is added: later changes reach
    /// nothing.
    ///@{
    std::optional<std::vector<std::shared_ptr<MapPoint>>> const& points() const { return points_; }
    void setPoints(std::optional<std::vector<std::shared_ptr<MapPoint>>> points) { points_ = std::move(points); }
    ///@}

private:
    friend class detail::Creation<WaveTextOptions>;
    explicit WaveTextOptions(std::string styleID) : styleID_(std::move(styleID)) {}

    std::optional<std::string> itemID_;
    std::string styleID_;
    std::uint64_t rank_ = 0;
    std::string text_;
    std::optional<std::vector<std::shared_ptr<MapPoint>>> points_;
};

inline std::shared_ptr<WaveTextOptions> WaveTextOptions::create(std::string styleID) {
    return detail::Creation<WaveTextOptions>::make(std::move(styleID));
}

inline std::shared_ptr<WaveTextOptions> WaveTextOptions::create(std::string styleID, std::string waveTextID) {
    auto options = create(std::move(styleID));
    options->itemID_ = std::move(waveTextID);
    return options;
}

}  // namespace varmo::sdk
