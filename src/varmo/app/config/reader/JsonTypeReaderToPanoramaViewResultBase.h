#pragma once

#include <memory>
#include <string>

#include "varmo/app/config/reader/JsonTypeReaderToViewResultBase.h"

namespace varmo::app::config::reader {

// Reads a panorama view document into a PanoramaViewResult on the render
// thread, inside read: the terrain file under "svc/config/terrains/" made
// into the sphere terrain, the technique (the back end's subclass makes it),
// the search radii, the service address templates and the base and overlay
// panoramas. Every unusable document, a value of the wrong JSON type in it
// or in an asset file among them, is answered with the one null result.
class JsonTypeReaderToPanoramaViewResultBase : public JsonTypeReaderToViewResultBase {
public:
    JsonTypeReaderToPanoramaViewResultBase(view::IRenderView* view, content::ContentType const& contentType);

protected:
    std::shared_ptr<base::object::IObject> _makeViewResult(base::container::ByteArray const& bytes) override;
};

}  // namespace varmo::app::config::reader
