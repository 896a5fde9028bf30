#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// The map's own labels of a view (those of its tiles): shown or hidden,
/// clickable, their scale and language. Changes are posted and run in a
/// later frame; the getters answer the engine's state at once, so a getter
/// right after a setter answers the value from before it.
class MapSystemLayerManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapSystemLayerManagerProtocol";

    virtual void showTileLabelLayers(std::string const& viewName) = 0;
    virtual void hideTileLabelLayers(std::string const& viewName) = 0;
    virtual void setLabelLayersClickable(bool clickable, std::string const& viewName) = 0;
    virtual bool getLabelLayersClickable(std::string const& viewName) const = 0;
    virtual std::vector<std::string> getSupportedLanguages(std::string const& viewName) const = 0;
    virtual void setLabelLanguage(std::string const& language, std::string const& viewName) = 0;
    /// The raw PoiScaleType value.
    virtual void setLabelScale(std::int64_t scale, std::string const& viewName) = 0;
    virtual std::int64_t getLabelScale(std::string const& viewName) const = 0;
};

}  // namespace varmo::sdk
