#include "varmo/app/config/builder/LabelInfoMaker.h"

#include <array>
#include <string_view>

namespace varmo::app::config::builder {

std::int32_t LabelInfoMaker::GetPoiCompetitionType(std::string const& word) {
    static constexpr std::array<std::string_view, 8> kWords{"",           "all",  "upper",      "upper-lower",
                                                            "upper-same", "same", "same-lower", "lower"};
    for (std::size_t type = 1; type < kWords.size(); ++type) {
        if (word == kWords[type]) {
            return static_cast<std::int32_t>(type);
        }
    }
    return 0;
}

std::int32_t LabelInfoMaker::GetPoiCompetitionUnit(std::string const& word) {
    return word == "icon_first" ? 1 : 0;
}

std::int32_t LabelInfoMaker::GetPoiCollectionType(std::string const& word) {
    return word == "internal" ? 0 : 1;
}

geometry::label::policy::PolicyData LabelInfoMaker::MakePolicyData(view::IRenderView*,
                                                                   Json::Value const& policy) {
    geometry::label::policy::PolicyData data;
    data.name = policy["type"].asString();
    data.clickable = policy["clickable"].asBool();
    data.collectionType = GetPoiCollectionType(policy["collection"].asString());
    data.competitionType = static_cast<geometry::label::policy::deployment::CompetitionType>(
        GetPoiCompetitionType(policy["competition"].asString()));
    data.competitionUnit = GetPoiCompetitionUnit(policy["competition_unit"].asString());
    return data;
}

}  // namespace varmo::app::config::builder
