#pragma once

#include <memory>
#include <string>

#include "varmo/app/config/reader/JsonTypeReaderToPanoramaViewResultBase.h"

namespace varmo::app::config::reader {

// The panorama view document reader of views drawn by OpenGL ES. On the
// Vulkan device (type 2) it makes no technique, so every document gives the
// null result.
class JsonTypeReaderToPanoramaViewResult : public JsonTypeReaderToPanoramaViewResultBase {
public:
    JsonTypeReaderToPanoramaViewResult(view::IRenderView* view, content::ContentType const& contentType);

protected:
    // The technique description "svc/config/techniques/" + name: its texture
    // render targets become the view's screen targets, every render pass
    // clears to its "clear_color" and the description's top-level
    // "clear_depth" and "clear_stencil" (absent: 0), and every operation goes
    // into render pass 0.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeTechnique(std::string const& name) override;
};

// The panorama view document reader of views drawn by Metal: the same
// document, with each effect element's Metal shader compiled into the
// pipeline its render states describe.
class JsonTypeReaderToMetalPanoramaViewResult : public JsonTypeReaderToPanoramaViewResultBase {
public:
    JsonTypeReaderToMetalPanoramaViewResult(view::IRenderView* view, content::ContentType const& contentType);

protected:
    // Texture render targets are numbered by their position in
    // "render_targets" (0 is the drawable); every render pass clears to its
    // "clear_color" and the description's top-level "clear_depth" and
    // "clear_stencil". Empty when a render pass names a target the
    // description does not create, which makes the document unusable.
    // Without a Metal device the technique has no render passes.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeTechnique(std::string const& name) override;
};

}  // namespace varmo::app::config::reader
