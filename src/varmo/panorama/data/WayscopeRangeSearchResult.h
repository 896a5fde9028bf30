#pragma once

#include <memory>
#include <vector>

#include "varmo/panorama/data/PanoramaResultBase.h"
#include "varmo/panorama/data/WayscopeResult.h"

namespace varmo::panorama::data {

// The panoramas within a radius of a position, in the service's order.
class WayscopeRangeSearchResult : public PanoramaResultBase {
public:
    using ResultList = std::vector<std::shared_ptr<WayscopeResult>>;

    // Appends one result per object of the "streetList" array of the
    // document's "street_view" object.
    void updateWithJsonValue(Json::Value const& streetView) override;

    void addResult(std::shared_ptr<WayscopeResult> const& result) { _results.push_back(result); }
    // Index below getCount(); any other throws std::out_of_range.
    std::shared_ptr<WayscopeResult> const& getResult(int index) const {
        return _results.at(static_cast<std::size_t>(index));
    }
    ResultList const& getResults() const { return _results; }
    int getCount() const { return static_cast<int>(_results.size()); }

private:
    ResultList _results;
};

}  // namespace varmo::panorama::data
