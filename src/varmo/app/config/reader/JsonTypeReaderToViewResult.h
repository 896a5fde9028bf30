#pragma once

#include <memory>
#include <string>

#include "varmo/app/config/reader/JsonTypeReaderToViewResultBase.h"

namespace varmo::app::config::reader {

// The view-information reader of views drawn through OpenGL ES: the
// technique comes from the technique description "svc/config/techniques/"
// + name and the effect descriptions under "svc/config/effects/".
class JsonTypeReaderToViewResult : public JsonTypeReaderToViewResultBase {
public:
    JsonTypeReaderToViewResult(view::IRenderView* view, content::ContentType const& contentType);

protected:
    // None on graphics device type 2, which draws its views by other means.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeTechnique(std::string const& name) override;
    // Never empty: missing description files give a technique without render
    // passes. The texture targets the description lists take the first
    // positions of the view's render-target list, so building the technique
    // again reuses them. Render passes count their z-orders up from 10, an
    // effect starting at its "z_order" when that is higher. A value of the
    // wrong JSON type raises Json::LogicError; the document reading handles
    // it.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeTechniqueGL(std::string const& name);
};

}  // namespace varmo::app::config::reader
