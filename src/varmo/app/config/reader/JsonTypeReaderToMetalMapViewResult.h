#pragma once

#include <memory>
#include <string>

#include "varmo/app/config/reader/JsonTypeReaderToViewResultBase.h"

namespace varmo::app::config::reader {

// The view-information reader of map views drawn by the Metal back end: the
// technique description "svc/config/techniques/" + name and the effect
// descriptions under "svc/config/effects/" as for OpenGL ES, with each pass
// element's Metal shader ("metal") compiled at build time into the pipeline
// its render states describe.
class JsonTypeReaderToMetalMapViewResult : public JsonTypeReaderToViewResultBase {
public:
    JsonTypeReaderToMetalMapViewResult(view::IRenderView* view, content::ContentType const& contentType);

protected:
    // Never empty. Texture render targets are numbered by their position in
    // "render_targets" and addressed by a render pass as n, the n-th created;
    // a rebuilt view draws into the same targets. A render pass whose
    // "render_target" names no target is logged and gets no operations.
    // Without a Metal device the technique has no render passes. A value of
    // the wrong JSON type raises Json::LogicError; the document reading
    // handles it.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeTechnique(std::string const& name) override;
};

}  // namespace varmo::app::config::reader
