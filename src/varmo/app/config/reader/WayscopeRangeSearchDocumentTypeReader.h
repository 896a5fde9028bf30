#pragma once

#include "varmo/app/config/reader/WayscopeDocumentTypeReaderBase.h"

namespace varmo::app::config::reader {

// The panorama service's range-search document: the panoramas within a
// radius of a position ("street_view" holds "cnt" and the array
// "streetList"). Its record is a WayscopeRangeSearchResult; a body that is
// no JSON gets the empty record.
class WayscopeRangeSearchDocumentTypeReader : public WayscopeDocumentTypeReaderBase {
public:
    static constexpr const char* kContentType = "jsonWayscopeRangeSearch";

    // The view is not owned.
    explicit WayscopeRangeSearchDocumentTypeReader(view::IRenderView* view);

protected:
    std::shared_ptr<panorama::data::PanoramaResultBase> _makeResult(Json::Value const& streetView) override;
    Record const& _getInvalidJsonData() override { return getEmptyData(); }
};

}  // namespace varmo::app::config::reader
