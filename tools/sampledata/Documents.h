#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ByteWriter.h"
#include "sampledata/SampleCoast.h"

namespace varmo::sampledata {

// Where the served documents stand under the served folder whose address
// is the base: the view-information service addresses of the vector map
// and of its raster variant (a map view asks for the service address +
// "varmomap/map"), and the style documents' folder.
inline constexpr char kViewService[] = "v1/view/Z4Rv2/";
inline constexpr char kRasterViewService[] = "v1/view/Z4Rv2/raster/";
inline constexpr char kStyleFolder[] = "styles/";
// The label scales a view asks styles for ("vector.json" is requested as
// "vector@2x-2x.json" at scale 2).
inline constexpr char const* kLabelScales[] = {"-1.5x", "-2x", "-2.5x", "-3x"};

// One style document of the set.
struct StyleDocument {
    std::string name;  // "vector", "building", "poi", "raster"
    std::string text;  // filled
};

// The view-information documents and the style documents of the sample
// coast, filled from the templates in `templates`: every "{{base}}" becomes
// `baseUrl` (ending in "/"), "{{icon_atlas}}" the Base64 text of the POI
// icon atlas. Throws SourceError for a missing or unreadable template, or a
// placeholder left unfilled.
struct SampleDocuments {
    std::string view;
    std::string rasterView;
    std::vector<StyleDocument> styles;
};
SampleDocuments sampleDocuments(std::string const& baseUrl, fixtures::Bytes const& iconAtlas,
                                std::filesystem::path const& templates);

// The view-information document `view` with its layers followed by copies
// of its first layer (the vector map) under the ids "<id>-2", "<id>-3", ...
// until it holds `layers` layers: every copy names the same tiles and the
// same style. Throws SourceError when `view` has no layers to copy.
std::string manyLayerView(std::string const& view, int layers);

// The documents as served files: the two view-information documents under
// their services and each style under the name of every label scale.
std::vector<OutputFile> documentFiles(SampleDocuments const& documents);

// The whole file; SourceError when it cannot be read.
fixtures::Bytes readFile(std::filesystem::path const& path);

// The templates of the source tree.
std::filesystem::path defaultDocumentTemplates();

}  // namespace varmo::sampledata
