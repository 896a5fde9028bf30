#pragma once

#include "varmo/app/config/reader/WayscopeDocumentTypeReaderBase.h"

namespace varmo::app::config::reader {

// The panorama service's information document: one panorama by id, with its
// neighbouring spots and its past shots ("street_view" holds "cnt" and the
// panorama object "street"). Its record is a WayscopeResult; a body that is
// no JSON gets the null record.
class WayscopeDocumentTypeReader : public WayscopeDocumentTypeReaderBase {
public:
    static constexpr const char* kContentType = "jsonWayscope";

    // The view is not owned.
    explicit WayscopeDocumentTypeReader(view::IRenderView* view);

protected:
    std::shared_ptr<panorama::data::PanoramaResultBase> _makeResult(Json::Value const& streetView) override;
    Record const& _getInvalidJsonData() override { return getNullData(); }
};

}  // namespace varmo::app::config::reader
