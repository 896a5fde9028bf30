/*
 * Converts a point label's creation record, with its text lines and icon transform, into the
 * geometry records used for drawing. The conversion of the whole record calls the smaller ones,
 * and the layer's variant builds on that result to add the layer id and display name. None of
 * these methods is virtual, so converting through a reference to the base record leaves those two
 * fields unfilled.
 */
#include "varmo/app/api/label/PointLabelData.h"

#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/label/TextLine.h"
#include "varmo/geometry/label/TransformData.h"

namespace varmo::app::api::label {

geometry::label::TextLine TextLineData::toGeometryData() const {
    return {text, static_cast<std::uint32_t>(styleIndex)};
}

geometry::builder::PointTextData PointTextData::toGeometryData() const {
    geometry::builder::PointTextData text;
    text.lines.reserve(lines.size());
    for (auto const& line : lines) {
        text.lines.push_back(line.toGeometryData());
    }
    text.transform.info = {geometry::label::TransformType::None, geometry::label::OrientationMethod::Screen};
    return text;
}

// Type 3 gives an SR transform with orientation value 3, type 4 none at all, facing the screen.
// The cast ties the host's numbers to the enum's values, so the two must stay aligned.
geometry::label::TransformData TransformData::toGeometryData() const {
    geometry::label::TransformData transform;
    if (type == 4) {
        transform.info = {geometry::label::TransformType::None, geometry::label::OrientationMethod::Screen};
    } else {
        // The host's type doubles as the orientation method of a turning icon.
        transform.info = {geometry::label::TransformType::SR,
                          static_cast<geometry::label::OrientationMethod>(static_cast<std::uint32_t>(type))};
    }
    return transform;
}

geometry::label::PointLabelData PointLabelData::toGeometryData() const {
    geometry::label::PointLabelData data;
    data.data.id = id;
    data.data.score = rank;
    data.data.clickable = clickable;
    data.position = {position.x, position.y, position.z, 0.0};
    data.iconTransform = transform.toGeometryData();
    auto text = texts.toGeometryData();
    data.textLines = std::move(text.lines);
    data.textTransform = text.transform;
    return data;
}

geometry::label::PointLabelData InternalPointLabelData::toGeometryData() const {
    // The qualified call picks the base conversion; unqualified, it would call itself without end.
    auto data = PointLabelData::toGeometryData();
    // The layer id goes where tile labels keep their type key, so picking
    // reports it as the label's type.
    data.data.type = groupId;
    std::string display;
    for (auto const& line : texts.lines) {
        display += line.text;
        display += ' ';
    }
    // Lines "Main" and "Street" give "Main Street " before the last blank goes. Without lines
    // there is nothing to pop, and pop_back on an empty string is undefined.
    if (!display.empty()) {
        display.pop_back();
    }
    data.data.name = std::move(display);
    return data;
}

}  // namespace varmo::app::api::label
