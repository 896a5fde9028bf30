#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/app/config/uri/UriData.h"

namespace varmo::app::config::builder {

// What a panorama view document describes: the sphere terrain, the
// technique, the base and overlay panoramas with their layer entries, the
// service address templates by type and the two search radii. A
// default-made result is a reader's null result: readers answer every
// unusable document with it, and callers recognise failure by its identity.
class PanoramaViewResult : public base::object::ObjectBase<base::object::IObject> {
public:
    std::shared_ptr<scene::terrain::ITerrain> terrain;
    std::shared_ptr<graphics::effect::IEffectTechnique> technique;
    ConfigData basePanorama;
    std::map<std::string, uri::UriData> requestUris;
    std::vector<ConfigData> overlayPanoramas;
    std::int32_t defaultSearchRange = 100;
    std::int32_t extendedSearchRange = 400;
    bool clickable = true;
    bool displayLogo = false;

    // A terrain, a technique and a base panorama of at least one layer.
    bool isValid() const { return terrain && technique && !basePanorama.layers.empty(); }
};

}  // namespace varmo::app::config::builder
