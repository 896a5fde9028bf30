#pragma once

#include <filesystem>
#include <string>

#include "DataPaths.h"
#include "sampledata/Documents.h"

namespace varmo::test::sample_coast {

// The POI icon atlas the asset tool drew into this build's asset root.
inline fixtures::Bytes iconAtlas() {
    return sampledata::readFile(std::filesystem::path(VARMO_ASSET_ROOT) / "svc/images/symbols/poi_icons.png");
}

// The coast's documents filled for a served folder's address.
inline sampledata::SampleDocuments documentsFor(std::string const& baseUrl) {
    return sampledata::sampleDocuments(baseUrl, iconAtlas(), sampledata::defaultDocumentTemplates());
}

}  // namespace varmo::test::sample_coast
