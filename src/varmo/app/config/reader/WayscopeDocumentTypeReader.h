#pragma once

#include "varmo/app/config/reader/WayscopeDocumentTypeReaderBase.h"

namespace varmo::app::config::reader {

// The panorama service's information document: one panorama by id, with its
// neighbouring spots and its past shots ("street_view" holds "cnt" and the
// panorama object "street"). Its record is a WayscopeResult; a body that is
// no JSON gets the null record. The document answers for one id the host
// asked for: one without a panorama the view can show (no count, count 0,
// no "street", an "id" or "img_path" missing or empty, a "wtmx" or "wtmy"
// missing, of another type, not a number or off the globe) is refused
// (code 4), never taken as a place at 0 or as no answer at all.
class WayscopeDocumentTypeReader : public WayscopeDocumentTypeReaderBase {
public:
    static constexpr const char* kContentType = "jsonWayscope";

    // The view is not owned.
    explicit WayscopeDocumentTypeReader(view::IRenderView* view);

protected:
    std::shared_ptr<panorama::data::PanoramaResultBase> _makeResult(Json::Value const& streetView) override;
    Record const& _getInvalidJsonData() override { return getNullData(); }
    bool _refusesEmptyAnswer() const override { return true; }
};

}  // namespace varmo::app::config::reader
