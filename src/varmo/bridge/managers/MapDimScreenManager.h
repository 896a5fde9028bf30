#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/MapDimScreenManagerProtocol.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/managers/ShapeAnimatorBridge.h"

namespace varmo::app::api {
class MapDimScreenManager;
}  // namespace varmo::app::api

namespace varmo::bridge {

extern template class ShapeAnimatorBridge<sdk::MapDimScreenManagerProtocol, app::api::MapDimScreenManager>;

// The dimming screen of a map view, posted to the view's engine dim-screen
// manager (its layer, style sets and animators, apart from the vector
// shapes') and, for the cover, to the view's engine view-information
// manager; the getters read the engine's shapes at once. An unknown shape ID
// addresses the dim-screen layer's placeholder polygon, which is never
// drawn, and an unknown style set or animator the dimming screen's default
// one. Keeps nothing of its own; one serves every view of an engine.
class MapDimScreenManager final
    : public ShapeAnimatorBridge<sdk::MapDimScreenManagerProtocol, app::api::MapDimScreenManager> {
public:
    // The z-order the "dim_screen" passes get for a cover: 2900 for 0, 4000
    // for 1 and 999999 for any other value. What that puts the dimming over
    // is the order of the view's technique.
    static std::int32_t coverZOrder(std::int64_t cover);

    explicit MapDimScreenManager(std::shared_ptr<MapAppModule> appModule)
        : ShapeAnimatorBridge(std::move(appModule)) {}

    // Shows or hides the rectangle together with the highlights; shapes,
    // style sets and animators stay either way.
    void setDimScreenEnabled(bool enabled, std::string const& viewName) override;
    // Components are cut to 0..1 and truncated to bytes; the colour the
    // layer has already changes nothing.
    void setDimColor(platform::Color color, std::string const& viewName) override;
    void setDimScreenCover(std::int64_t cover, std::string const& viewName) override;

    void createPolygonStyleSet(std::vector<std::shared_ptr<sdk::PolygonStyle>> const& styles,
                               std::string const& styleSetID, std::string const& viewName) override;

    // The options are read at the call; a batch is the first
    // min(IDs, options) pairs (a warning when the lists differ in length).
    // New polygons start hidden. The completion runs once, after the last
    // polygon of the batch is built, and never when one is refused or its
    // build cancelled.
    void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                             std::vector<std::shared_ptr<sdk::PolygonShapeOptions>> const& options,
                             HostCompletion callback, std::string const& viewName) override;
    void createMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> const& options,
                                HostCompletion callback, std::string const& viewName) override;
    // The completion runs inside the command, after the last ID, whether the
    // IDs named polygons or not.
    void removeShapes(std::vector<std::string> const& shapeIDs, HostCompletion callback,
                      std::string const& viewName) override;
    // Cancels pending builds; the dimming keeps its state.
    void clearAllShapes(std::string const& viewName) override;
    void showShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) override;
    void hideShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) override;
    bool getShapeIsShow(std::string const& shapeID, std::string const& viewName) override;
    // (0, 0) for a view without a dim-screen manager.
    std::shared_ptr<sdk::MapPoint> getShapePosition(std::string const& shapeID,
                                                    std::string const& viewName) override;
    double getShapeOrientation(std::string const& shapeID, std::string const& viewName) override;
    // The point is read when the command runs.
    void setShapePosition(std::shared_ptr<sdk::MapPoint> position, std::string const& shapeID,
                          std::string const& viewName) override;
    void setShapeOrientation(double angle, std::string const& shapeID, std::string const& viewName) override;
    void changePolygonStyle(std::string const& styleSetID,
                            std::vector<std::shared_ptr<sdk::Polygon>> const& data,
                            std::string const& shapeID, std::string const& viewName) override;
    void changeMapPolygonStyle(std::string const& styleSetID,
                               std::vector<std::shared_ptr<sdk::MapPolygon>> const& data,
                               std::string const& shapeID, std::string const& viewName) override;

    // Each shape by its ID alone, on the dim-screen layer.
    void addPolygonShapes(std::vector<std::shared_ptr<sdk::PolygonShape>> const& shapes,
                          std::string const& animatorID, std::string const& viewName) override;
    void addMapPolygonShapes(std::vector<std::shared_ptr<sdk::MapPolygonShape>> const& shapes,
                             std::string const& animatorID, std::string const& viewName) override;

private:
    template <class Options, class Convert>
    void postCreate(char const* operation, std::vector<std::string> const& shapeIDs,
                    std::vector<std::shared_ptr<Options>> const& options, HostCompletion callback,
                    std::string const& viewName, Convert convert);
};

}  // namespace varmo::bridge
