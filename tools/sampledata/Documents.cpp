/*
 * Fills JSON templates into the text of the view and style documents and lays them out as files to
 * serve. sampleDocuments checks its inputs, encodes the icon atlas once and sends each template
 * through fill; documentFiles then gives the filled texts their served paths. manyLayerView works
 * apart from that path, on a view text that is already filled: it parses the text, grows the layer
 * list and serialises it again.
 */
#include "sampledata/Documents.h"

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "DataPaths.h"

namespace varmo::sampledata {

namespace fs = std::filesystem;

namespace {

std::string readTemplate(fs::path const& path) {
    fixtures::Bytes const bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The text as a JSON string's contents: the values land inside quotes.
std::string jsonInner(std::string const& text) {
    // jsonText puts one quote at each end, so even an empty text is two characters long and the
    // cut is valid.
    std::string const quoted = jsonText(text);
    return quoted.substr(1, quoted.size() - 2);
}

std::string fill(fs::path const& path, std::string const& baseUrl, std::string const& atlas) {
    std::string text = readTemplate(path);
    auto replaceAll = [&](std::string const& key, std::string const& value) {
        // The search goes on behind the inserted value, so a value that itself contains the key is
        // not expanded again and the loop ends.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    };
    replaceAll("{{base}}", jsonInner(baseUrl));
    replaceAll("{{icon_atlas}}", atlas);
    // This looks at the finished text, so a "{{" brought in by the base address is refused as
    // well.
    if (text.find("{{") != std::string::npos) {
        throw SourceError("document template " + path.string() + " holds a placeholder this tool does not fill");
    }
    return text;
}

}  // namespace

SampleDocuments sampleDocuments(std::string const& baseUrl, fixtures::Bytes const& iconAtlas,
                                fs::path const& templates) {
    if (baseUrl.empty() || baseUrl.back() != '/') throw SourceError("the base address must end in \"/\"");
    if (iconAtlas.empty()) throw SourceError("the POI icon atlas is empty");
    std::string const atlas = fixtures::encodeBase64(iconAtlas);
    SampleDocuments documents;
    documents.view = fill(templates / "view.json", baseUrl, atlas);
    documents.rasterView = fill(templates / "view-raster.json", baseUrl, atlas);
    for (char const* name : {"vector", "building", "poi", "raster"}) {
        documents.styles.push_back({name, fill(templates / (std::string(name) + ".json"), baseUrl, atlas)});
    }
    return documents;
}

std::string manyLayerView(std::string const& view, int layers) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> const reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(view.data(), view.data() + view.size(), &root, &errors)) {
        throw SourceError("the view document does not parse: " + errors);
    }
    Json::Value& list = root["maps"]["basemap"]["layers"];
    if (!list.isArray() || list.empty())
        throw SourceError("the view document has no layers to copy");
    // A copy taken before the list grows, so new ids build on the original one: with one layer
    // "map" and `layers` 3, the list becomes "map", "map-2", "map-3". A list that is already long
    // enough gets no additions.
    Json::Value const first = list[0];
    for (int copy = 2; int(list.size()) < layers; ++copy) {
        Json::Value layer = first;
        layer["id"] = first["id"].asString() + "-" + std::to_string(copy);
        list.append(layer);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

std::vector<OutputFile> documentFiles(SampleDocuments const& documents) {
    std::vector<OutputFile> files;
    files.push_back({std::string(kViewService) + "varmomap/map", toBytes(documents.view)});
    files.push_back({std::string(kRasterViewService) + "varmomap/map", toBytes(documents.rasterView)});
    for (auto const& style : documents.styles) {
        // The scales differ in name only: "vector" at "-2x" becomes "styles/vector@2x-2x.json"
        // with the same text as its siblings.
        for (char const* scale : kLabelScales) {
            files.push_back({std::string(kStyleFolder) + style.name + "@2x" + scale + ".json", toBytes(style.text)});
        }
    }
    return files;
}

fixtures::Bytes readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError("cannot open " + path.string());
    fixtures::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw SourceError("cannot read " + path.string());
    return bytes;
}

fs::path defaultDocumentTemplates() { return VARMO_SAMPLE_DOCUMENT_TEMPLATES; }

}  // namespace varmo::sampledata
