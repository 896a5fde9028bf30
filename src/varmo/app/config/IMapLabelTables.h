#pragma once

#include <map>
#include <memory>
#include <string>

namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::app::config::uri {
class LabelTileUri;
}

namespace varmo::app::config {

// What a map configuration holds of its labels, for the managers that sit
// below the configurations and reach a view's maps through the view manager.
class IMapLabelTables {
public:
    using LabelTileUriTable = std::map<std::string, std::shared_ptr<uri::LabelTileUri>>;
    using LabelPolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;

    // Label layer-data id to its tile address.
    virtual LabelTileUriTable const& getLabelTileUriTable() const = 0;
    // Policy name to the label policy the map's styles made.
    virtual LabelPolicyTable const& getLabelPolicyTable() const = 0;
    // Whether the map's document names a style for the layer that has not
    // landed (still on its way, or failed): until it does the layer has
    // nothing to draw and stays hidden, whoever shows the map's labels.
    virtual bool awaitsStyle(std::string const& layerId) const = 0;

protected:
    ~IMapLabelTables() = default;
};

}  // namespace varmo::app::config
