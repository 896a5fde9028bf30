#include "sampledata/Sources.h"

#include <proj.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>

namespace varmo::sampledata {

namespace {

// The latitude where EPSG:3857 ends: the square's north and south edges.
constexpr double kMercatorMaxLatitude = 85.05112877980659;

PJ* makeTransform(PJ_CONTEXT* ctx, char const* from, char const* to) {
    PJ* raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
    if (raw == nullptr) {
        throw SourceError(std::string("PROJ cannot convert ") + from + " to " + to +
                          " (is package proj-data installed?)");
    }
    // Longitude first, easting first, whatever the authority's axis order.
    PJ* normal = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);
    if (normal == nullptr) {
        throw SourceError(std::string("PROJ cannot order the axes of ") + from + " to " + to);
    }
    return normal;
}

Point apply(PJ* transform, Point p, PJ_DIRECTION direction = PJ_FWD) {
    PJ_COORD c = proj_coord(p.x, p.y, 0, 0);
    c = proj_trans(transform, direction, c);
    return {c.xy.x, c.xy.y};
}

struct ShapeFile {
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    ~ShapeFile() {
        if (shp != nullptr) SHPClose(shp);
        if (dbf != nullptr) DBFClose(dbf);
    }
};

struct ShapeObject {
    SHPObject* object;
    ~ShapeObject() {
        if (object != nullptr) SHPDestroyObject(object);
    }
};

// The parts of a record, checked against the caps and the record's own
// counts; empty (with a log line) when the record is to be skipped.
std::vector<Part> partsOf(SHPObject const& o, std::string const& where, Caps const& caps, Log const& log,
                          std::function<Point(Point)> const& convert) {
    if (o.nParts < 0 || o.nVertices < 0 || std::size_t(o.nParts) > caps.maxParts ||
        std::size_t(o.nVertices) > caps.maxVertices) {
        log(where + ": " + std::to_string(o.nParts) + " parts, " + std::to_string(o.nVertices) +
            " vertices past the caps, skipped");
        return {};
    }
    std::vector<Part> parts;
    int const count = std::max(o.nParts, 1);
    for (int i = 0; i < count; ++i) {
        int const first = o.nParts == 0 ? 0 : o.panPartStart[i];
        int const end = (o.nParts == 0 || i + 1 == o.nParts) ? o.nVertices : o.panPartStart[i + 1];
        if (first < 0 || end > o.nVertices || first > end) {
            log(where + ": part " + std::to_string(i) + " out of its vertices, skipped");
            return {};
        }
        Part part;
        part.reserve(std::size_t(end - first));
        for (int v = first; v < end; ++v) {
            if (!std::isfinite(o.padfX[v]) || !std::isfinite(o.padfY[v])) {
                log(where + ": a vertex is not a number, skipped");
                return {};
            }
            Point const q = convert({o.padfX[v], o.padfY[v]});
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
                log(where + ": a vertex cannot be projected, skipped");
                return {};
            }
            part.push_back(q);
        }
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty()) {
        log(where + ": no vertices, skipped");
    }
    return parts;
}

bool shapeTypeFits(int type, SourceKind kind) {
    switch (kind) {
    case SourceKind::Polygon:
        return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM;
    case SourceKind::Line:
        return type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_ARCM;
    case SourceKind::Point:
        return type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM;
    }
    return false;
}

}  // namespace

struct Projections::State {
    PJ_CONTEXT* ctx = nullptr;
    PJ* gridToMercator = nullptr;
    PJ* degreesToMercator = nullptr;
    ~State() {
        for (PJ* p : {gridToMercator, degreesToMercator}) {
            if (p != nullptr) proj_destroy(p);
        }
        if (ctx != nullptr) proj_context_destroy(ctx);
    }
};

Projections::Projections() : _state(std::make_unique<State>()) {
    _state->ctx = proj_context_create();
    // Only the grids shipped on this machine: the same package version gives
    // the same bytes.
    proj_context_set_enable_network(_state->ctx, 0);
    _state->gridToMercator = makeTransform(_state->ctx, "EPSG:27700", "EPSG:3857");
    _state->degreesToMercator = makeTransform(_state->ctx, "EPSG:4326", "EPSG:3857");
}

Projections::~Projections() = default;

Point Projections::gridToMercator(Point p) const {
    return apply(_state->gridToMercator, p);
}
Point Projections::degreesToMercator(Point p) const {
    p.y = std::clamp(p.y, -kMercatorMaxLatitude, kMercatorMaxLatitude);
    return apply(_state->degreesToMercator, p);
}

Point Projections::mercatorToDegrees(Point p) const {
    return apply(_state->degreesToMercator, p, PJ_INV);
}

std::vector<SourceFeature> readGridLayer(std::filesystem::path const& folder, SourceLayer const& layer,
                                         Projections const& proj, Caps const& caps, Log const& log) {
    auto const base = (folder / layer.file).string();
    ShapeFile file;
    file.shp = SHPOpen(base.c_str(), "rb");
    file.dbf = DBFOpen(base.c_str(), "rb");
    if (file.shp == nullptr || file.dbf == nullptr) {
        throw SourceError("cannot open " + base + ".shp/.dbf (package " + kDataPackage + ")");
    }
    int records = 0;
    SHPGetInfo(file.shp, &records, nullptr, nullptr, nullptr);
    int const dbfRecords = DBFGetRecordCount(file.dbf);
    int const fidField = DBFGetFieldIndex(file.dbf, "fid");
    int const codeField = DBFGetFieldIndex(file.dbf, "FeatCode");
    int const nameField = layer.nameField.empty() ? -1 : DBFGetFieldIndex(file.dbf, layer.nameField.c_str());
    int const heightField = DBFGetFieldIndex(file.dbf, "height");
    if (codeField < 0 || (!layer.nameField.empty() && nameField < 0)) {
        throw SourceError(base + ".dbf: the attribute table lacks FeatCode or " + layer.nameField);
    }
    auto const convert = [&](Point p) { return proj.gridToMercator(p); };

    std::vector<SourceFeature> features;
    for (int i = 0; i < records; ++i) {
        std::string const where = layer.file + " record " + std::to_string(i);
        if (i >= dbfRecords) {
            log(where + ": no attributes, skipped");
            continue;
        }
        ShapeObject shape{SHPReadObject(file.shp, i)};
        if (shape.object == nullptr) {
            log(where + ": unreadable, skipped");
            continue;
        }
        if (shape.object->nSHPType == SHPT_NULL) {
            log(where + ": null shape, skipped");
            continue;
        }
        if (!shapeTypeFits(shape.object->nSHPType, layer.kind)) {
            log(where + ": shape type " + std::to_string(shape.object->nSHPType) + " unexpected, skipped");
            continue;
        }
        int const code = DBFReadIntegerAttribute(file.dbf, i, codeField);
        SourceFeature feature;
        feature.category = layer.classify(code);
        if (feature.category.empty()) {
            log(where + ": unknown class " + std::to_string(code) + ", skipped");
            continue;
        }
        feature.parts = partsOf(*shape.object, where, caps, log, convert);
        if (feature.parts.empty()) {
            continue;
        }
        feature.record = std::size_t(i);
        feature.id = fidField >= 0 ? DBFReadStringAttribute(file.dbf, i, fidField) : "";
        if (feature.id.empty()) {
            feature.id = layer.file + "-" + std::to_string(i);
        }
        if (nameField >= 0) {
            feature.name = DBFReadStringAttribute(file.dbf, i, nameField);
        }
        if (heightField >= 0) {
            feature.textHeight = DBFReadDoubleAttribute(file.dbf, i, heightField);
        }
        features.push_back(std::move(feature));
    }
    return features;
}

std::vector<SourceFeature> readCoastline(std::filesystem::path const& path, Projections const& proj,
                                         Caps const& caps, Log const& log) {
    SHPHandle shp = SHPOpen(path.string().c_str(), "rb");
    if (shp == nullptr) {
        throw SourceError("cannot open " + path.string() + " (package " + kDataPackage + ")");
    }
    ShapeFile file;
    file.shp = shp;
    int records = 0;
    SHPGetInfo(shp, &records, nullptr, nullptr, nullptr);
    auto const convert = [&](Point p) { return proj.degreesToMercator(p); };
    std::vector<SourceFeature> features;
    for (int i = 0; i < records; ++i) {
        std::string const where = "globe record " + std::to_string(i);
        ShapeObject shape{SHPReadObject(shp, i)};
        if (shape.object == nullptr || shape.object->nSHPType == SHPT_NULL) {
            log(where + ": null shape, skipped");
            continue;
        }
        if (!shapeTypeFits(shape.object->nSHPType, SourceKind::Line) &&
            !shapeTypeFits(shape.object->nSHPType, SourceKind::Polygon)) {
            log(where + ": shape type " + std::to_string(shape.object->nSHPType) + " unexpected, skipped");
            continue;
        }
        SourceFeature feature;
        feature.parts = partsOf(*shape.object, where, caps, log, convert);
        if (feature.parts.empty()) {
            continue;
        }
        feature.record = std::size_t(i);
        feature.id = "coast-" + std::to_string(i);
        feature.category = "coastline";
        features.push_back(std::move(feature));
    }
    return features;
}

std::filesystem::path findDataFolder(std::filesystem::path const& given) {
    namespace fs = std::filesystem;
    auto const holds = [](fs::path const& folder) {
        std::error_code ec;
        return fs::is_regular_file(folder / "globe.shp", ec) &&
               fs::is_regular_file(folder / "ss" / "ss64ne_Road_Centreline.shp", ec);
    };
    if (!given.empty()) {
        if (!holds(given)) {
            throw SourceError(given.string() + " holds no globe.shp and ss/ss64ne_*.shp of package " +
                              kDataPackage);
        }
        return given;
    }
    // The folder carries the library's version in its name; the newest wins.
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator("/usr/share", ec)) {
        auto const name = entry.path().filename().string();
        if (name.rfind("plplot", 0) == 0 && holds(entry.path())) {
            found.push_back(entry.path());
        }
    }
    if (found.empty()) {
        throw SourceError(std::string("the map data of package ") + kDataPackage +
                          " is missing (no /usr/share/plplot*/globe.shp): install " + kDataPackage);
    }
    std::sort(found.begin(), found.end());
    return found.back();
}

}  // namespace varmo::sampledata
