/*
 * Turns the words of a label-policy description into the numbers of a PolicyData record.
 * MakePolicyData reads the JSON entry and hands each word to one of the three Get functions, which
 * compare it exactly and fall back to a fixed number. The functions keep no state, and an unknown
 * word costs a warning but never stops the record from being made.
 */
#include "varmo/app/config/builder/LabelInfoMaker.h"

#include <array>
#include <string_view>

#include "varmo/common/Log.h"

namespace varmo::app::config::builder {

namespace {

void warnUnknown(char const* table, std::string const& word, std::string const& category, char const* fallback) {
    common::log2Warn(common::kTagCore, "label category \"%s\": unknown %s word \"%s\", taken as %s",
                     category.c_str(), table, word.c_str(), fallback);
}

}  // namespace

std::int32_t LabelInfoMaker::GetPoiCompetitionType(std::string const& word, std::string const& category) {
    // A word's index is its type, so reordering the list changes the numbers: "same" sits at index
    // 5 and returns 5. Slot 0 only holds the place of "no competition".
    static constexpr std::array<std::string_view, 8> kWords{"",           "all",  "upper",      "upper-lower",
                                                            "upper-same", "same", "same-lower", "lower"};
    // Starts at 1 so that the empty word matches nothing and reaches the quiet fallback below.
    for (std::size_t type = 1; type < kWords.size(); ++type) {
        if (word == kWords[type]) {
            return static_cast<std::int32_t>(type);
        }
    }
    if (!word.empty()) {
        warnUnknown("competition", word, category, "no competition");
    }
    return 0;
}

std::int32_t LabelInfoMaker::GetPoiCompetitionUnit(std::string const& word, std::string const& category) {
    if (word == "icon_first") {
        return 1;
    }
    if (!word.empty() && word != "text_first") {
        warnUnknown("competition_unit", word, category, "icon and text as one unit");
    }
    return 0;
}

std::int32_t LabelInfoMaker::GetPoiCollectionType(std::string const& word, std::string const& category) {
    if (word == "internal") {
        return 0;
    }
    if (!word.empty() && word != "external") {
        warnUnknown("collection", word, category, "external");
    }
    // Unlike the two competition tables, the fallback here is 1, not 0.
    return 1;
}

physics::label::policy::PolicyData LabelInfoMaker::MakePolicyData(view::IRenderView*,
                                                                  Json::Value const& policy) {
    physics::label::policy::PolicyData data;
    // Read first because the name serves as the category in the warnings of the calls below.
    data.name = policy["type"].asString();
    data.clickable = policy["clickable"].asBool();
    data.collectionType = GetPoiCollectionType(policy["collection"].asString(), data.name);
    data.competitionType = static_cast<physics::label::policy::deployment::CompetitionType>(
        GetPoiCompetitionType(policy["competition"].asString(), data.name));
    data.competitionUnit = GetPoiCompetitionUnit(policy["competition_unit"].asString(), data.name);
    return data;
}

}  // namespace varmo::app::config::builder
