#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// The map's own labels of a view (those of its tiles): shown or hidden,
/// clickable, their scale and language. Changes are posted and run in a
/// later frame; the getters answer the engine's state at once, so a getter
/// right after a setter answers the value from before it. Main thread only;
/// every operation throws QMInitializeException while the engine is not
/// prepared, and a getter answers false, 0 or nothing for a view the engine
/// does not have.
class MapSystemLayerManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapSystemLayerManagerProtocol";

    /// Shows or hides the map's own labels.
    ///@{
    virtual void showTileLabelLayers(std::string const& viewName) = 0;
    virtual void hideTileLabelLayers(std::string const& viewName) = 0;
    ///@}
    /// Whether a tap on one of the map's own labels is reported.
    ///@{
    virtual void setLabelLayersClickable(bool clickable, std::string const& viewName) = 0;
    virtual bool getLabelLayersClickable(std::string const& viewName) const = 0;
    ///@}
    /// The label languages the view's document offers, in sorted order;
    /// empty before the document is loaded.
    virtual std::vector<std::string> getSupportedLanguages(std::string const& viewName) const = 0;
    /// A language the document does not offer (when the command runs) is
    /// ignored, without a warning.
    virtual void setLabelLanguage(std::string const& language, std::string const& viewName) = 0;
    /// The raw PoiScaleType value (the low 32 bits travel).
    virtual void setLabelScale(std::int64_t scale, std::string const& viewName) = 0;
    /// The raw PoiScaleType value in use.
    virtual std::int64_t getLabelScale(std::string const& viewName) const = 0;
};

}  // namespace varmo::sdk
