/*
 * Turns the callbacks made on a map view into lines of text that a test can compare with an
 * expected list. Apart from the viewport setter, the overrides go through record, which appends
 * one line to calls in order of arrival. Positions and string lists are flattened by where and
 * joined first, since record can write only what an output stream accepts. Taking the lines
 * empties the list, so a test can check one step at a time.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/api/view/ZoneLinkInfo.h"

namespace varmo::test {

// A public view object that writes each entry point the connector reaches
// as one line of text: the method's short name, then its arguments; a
// position as "longitude latitude" (or "none"), a point as "x y".
class RecordingView : public sdk::ViewBase {
public:
    // The frame is fixed at 100 by 100; the name and the engine interface are handed on to the
    // base.
    explicit RecordingView(std::string name = "map",
                           std::shared_ptr<sdk::EngineInterfaceProtocol> engineInterface = nullptr)
        : ViewBase(sdk::MapType::Map, std::move(name), {{0, 0}, {100, 100}}, std::move(engineInterface)) {}

    // The calls so far; clears them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    // Leaves no line, so viewport changes do not appear in an expected list.
    void setViewport(platform::Rect) override {}
    void clear() override { record("clear"); }
    void onViewClicked(std::int64_t click, platform::Point p) override {
        record("viewClicked", click, p.x, p.y);
    }
    void onTerrainClicked(std::int64_t click, std::shared_ptr<sdk::MapPoint> const& position) override {
        record("terrain", click, where(position));
    }
    void onLabelItem(std::string const& id, std::string const& layer, std::int64_t click,
                     std::shared_ptr<sdk::MapPoint> const& position) override {
        record("label", id, layer, click, where(position));
    }
    void onGuiClicked(std::string const& gui, std::optional<std::string> const& component) override {
        // A missing component is written as "none", the same text that a component of that name
        // would give.
        record("guiClicked", gui, component.value_or("none"));
    }
    void onGui(std::string const& gui, std::optional<std::string> const& component,
               sdk::AnimationState state) override {
        // The state is written as its number, so an expected line depends on the enumerator's
        // value.
        record("gui", gui, component.value_or("none"), static_cast<std::int64_t>(state));
    }
    void onGuiMoveEvent(std::string const& gui, std::shared_ptr<sdk::MapPoint> const& position) override {
        record("guiMove", gui, where(position));
    }
    void onMoveStarted(sdk::MoveBy by) override { record("moveStarted", static_cast<std::int64_t>(by)); }
    void onMoveEnded(sdk::MoveBy by) override { record("moveEnded", static_cast<std::int64_t>(by)); }
    // A bool is streamed as 1 or 0: a finished move gives "cameraCallback 1".
    void onCameraCallback(bool finished) override { record("cameraCallback", finished); }
    void onFocusChanged(bool focus, std::shared_ptr<sdk::MapPoint> const& position) override {
        record("focus", focus, where(position));
    }
    void onZoneCreated(std::string const& view, std::string const& type, std::string const& id,
                       std::string const& detail, std::vector<std::string> const& details,
                       sdk::ZoneLinkInfoMap const& links) override {
        // Keys follow one another in the map's iteration order with no separator. Key a linking to
        // (z1,d1) and key b to (z2,d2) give "{a:(z1,d1)b:(z2,d2)}"; an empty map gives "{}".
        std::ostringstream text;
        for (auto const& [key, list] : links) {
            text << key << ':';
            for (auto const& link : list) {
                text << '(' << link->zoneId() << ',' << link->detailId() << ')';
            }
        }
        record("zoneCreated", view, type, id, detail, joined(details), "{" + text.str() + "}");
    }
    void onZoneRemoved(std::string const& view, std::string const& type, std::string const& id,
                       std::string const& detail, std::vector<std::string> const& details) override {
        record("zoneRemoved", view, type, id, detail, joined(details));
    }
    void onWayscopeRequestResultReceived(std::string const& panoId, std::shared_ptr<sdk::MapPoint> const& position,
                                         std::vector<std::string> const& menus,
                                         std::vector<std::string> const& addresses) override {
        record("panoramaResult", panoId, where(position), joined(menus), joined(addresses));
    }
    void onPanoramaUpdated(std::string const& panoId) override { record("panoramaUpdated", panoId); }
    void onNoResult() override { record("noResult"); }
    void onRequestFailed() override { record("requestFailed"); }
    void onInvalidRequest() override { record("invalidRequest"); }

    // Public, so a test can also look at the lines without clearing them.
    std::vector<std::string> calls;

private:
    // A null position and one without a WGS coordinate both come out as "none". The stream keeps
    // its default of six significant digits, so a longitude of 127.1234567 is written as 127.123.
    static std::string where(std::shared_ptr<sdk::MapPoint> const& position) {
        if (!position || !position->hasWgsCoord()) {
            return "none";
        }
        std::ostringstream text;
        text << position->wgsCoord().longitude << ' ' << position->wgsCoord().latitude;
        return text.str();
    }
    // The comma goes before every item but the first: a and b give "[a,b]", and an empty list
    // gives "[]".
    static std::string joined(std::vector<std::string> const& items) {
        std::string text = "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            text += (i == 0 ? "" : ",") + items[i];
        }
        return text + "]";
    }
    // The fold writes the arguments from left to right with a space before each, so "viewClicked"
    // with 7, 1.5 and 2.0 becomes "viewClicked 7 1.5 2". With no arguments the line is the bare
    // name. Strings are not quoted, so one containing spaces looks like several arguments.
    template <class... Args>
    void record(char const* what, Args const&... args) {
        std::ostringstream line;
        line << what;
        ((line << ' ' << args), ...);
        calls.push_back(line.str());
    }
};

}  // namespace varmo::test
