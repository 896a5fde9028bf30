#pragma once

#include <memory>
#include <string>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class VarmoMap;
class Wayscope;

/// How the controller makes the view object of a render view it has built:
/// a map view for type 0, a panorama view for type 1. The rectangle is the
/// render view's viewport in points. Each operation is defined with its view
/// object; a host never calls them.
class PublicViewFactory {
public:
    PublicViewFactory() = delete;

    /// VarmoMap::create; throws as it does.
    static std::shared_ptr<VarmoMap> createMapviewWithName(
        std::string const& name, platform::Rect rect,
        std::shared_ptr<EngineInterfaceProtocol> engineInterface);
    /// Wayscope::create; throws as it does.
    static std::shared_ptr<Wayscope> createWayscopeWithName(
        std::string const& name, platform::Rect rect,
        std::shared_ptr<EngineInterfaceProtocol> engineInterface);
};

}  // namespace varmo::sdk
