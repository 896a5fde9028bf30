#pragma once

namespace varmo::geometry::label {
struct CompetitionInformation;
}

namespace varmo::geometry::label::policy {

// What the label manager hands to every policy it adds.
struct ReferenceData {
    // The view's competition record; not owned.
    CompetitionInformation* competitionInformation = nullptr;
};

}  // namespace varmo::geometry::label::policy
