#include "varmo/app/api/label/PolylineLabelData.h"

#include "varmo/geometry/label/PolylineLabelData.h"

namespace varmo::app::api::label {

geometry::label::PolylineLabelData PolylineLabelData::toGeometryData() const {
    geometry::label::PolylineLabelData data;
    data.data.id = id;
    data.data.score = rank;
    data.text = text.text;
    data.line.reserve(points.size());
    for (auto const& point : points) {
        data.line.push_back({point.x, point.y, point.z, 0.0});
    }
    return data;
}

geometry::label::PolylineLabelData InternalPolylineLabelData::toGeometryData() const {
    auto data = PolylineLabelData::toGeometryData();
    data.data.name = text.text;
    // Where POIs keep their layer id too: picking reports it as the type.
    data.data.type = groupId;
    return data;
}

}  // namespace varmo::app::api::label
