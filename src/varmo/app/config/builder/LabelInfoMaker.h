#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "varmo/geometry/label/policy/PolicyData.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::app::config::builder {

// Label-policy descriptions to the record a label policy is made from. Words
// are matched exactly; an unknown word takes the table's fallback.
class LabelInfoMaker {
public:
    // The view is not read.
    static geometry::label::policy::PolicyData MakePolicyData(view::IRenderView* view,
                                                              Json::Value const& policy);
    // "all" 1, "upper" 2, "upper-lower" 3, "upper-same" 4, "same" 5,
    // "same-lower" 6, "lower" 7, else 0 (no competition).
    static std::int32_t GetPoiCompetitionType(std::string const& word);
    // "icon_first" 1, else 0.
    static std::int32_t GetPoiCompetitionUnit(std::string const& word);
    // "internal" 0, else 1 (external).
    static std::int32_t GetPoiCollectionType(std::string const& word);
};

}  // namespace varmo::app::config::builder
