#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/MapSystemLayerManagerProtocol.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// The map's own labels of a view (those of its tiles) on their way to the
// view's engine system label manager. Getters read the engine at once, so a
// getter right after a setter answers the value from before it.
class MapSystemLayerManager : public sdk::MapSystemLayerManagerProtocol, public APIManager {
public:
    using APIManager::APIManager;

    void showTileLabelLayers(std::string const& viewName) override;
    void hideTileLabelLayers(std::string const& viewName) override;
    void setLabelLayersClickable(bool clickable, std::string const& viewName) override;
    bool getLabelLayersClickable(std::string const& viewName) const override;
    // The languages of the view's document, ascending by their bytes; empty
    // without a document.
    std::vector<std::string> getSupportedLanguages(std::string const& viewName) const override;
    // A language the view does not list is ignored when the task runs.
    void setLabelLanguage(std::string const& language, std::string const& viewName) override;
    // The low 32 bits travel.
    void setLabelScale(std::int64_t scale, std::string const& viewName) override;
    // The engine's 32-bit scale widened without sign.
    std::int64_t getLabelScale(std::string const& viewName) const override;
    std::int64_t getLabelLayerMaxLevel(std::string const& viewName) const;
    void setLabelLayerMaxLevel(std::int64_t level, std::string const& viewName);
};

}  // namespace varmo::bridge
