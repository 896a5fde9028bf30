#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "varmo/physics/label/policy/PolicyData.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::app::config::builder {

// Label-policy descriptions to the record a label policy is made from. Words
// are matched exactly; an unknown word takes the table's fallback and logs a
// warning naming the category and the word (a misspelt competition word
// would otherwise turn competition off without a trace). The empty word is
// the description leaving the key out and takes the fallback quietly.
class LabelInfoMaker {
public:
    // The view is not read.
    static physics::label::policy::PolicyData MakePolicyData(view::IRenderView* view,
                                                             Json::Value const& policy);
    // "all" 1, "upper" 2, "upper-lower" 3, "upper-same" 4, "same" 5,
    // "same-lower" 6, "lower" 7, else 0 (no competition).
    static std::int32_t GetPoiCompetitionType(std::string const& word, std::string const& category = {});
    // "icon_first" 1, else 0 ("text_first" is the known word for 0).
    static std::int32_t GetPoiCompetitionUnit(std::string const& word, std::string const& category = {});
    // "internal" 0, else 1 ("external" is the known word for 1).
    static std::int32_t GetPoiCollectionType(std::string const& word, std::string const& category = {});
};

}  // namespace varmo::app::config::builder
