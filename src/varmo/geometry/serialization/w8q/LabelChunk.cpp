/*
 * Builds finished labels from the records that LabelChunkReader reads, and holds the counters that
 * number labels without an id or score of their own. PrepareLabelsEntry runs first and supplies
 * the label list. The reader then calls _styles once if the chunk has labels, _build for each
 * record, and _closeGroup at the end. The counters are static atomics, so imports on several
 * threads draw different values from them.
 */
#include <cmath>

#include "varmo/common/StringUtils.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/builder/PolylineLabelBuilder.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelData.h"
#include "varmo/geometry/serialization/w8q/LabelChunkT.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/scene/label/Labels.h"

namespace varmo::geometry::serialization::w8q {

std::atomic<std::uint32_t>& LabelIdCounter() {
    static std::atomic<std::uint32_t> counter{0};
    return counter;
}

// A type outside 0 to 2 falls back to counter 0, which keeps the index inside the array. The
// counters run separately, so the first unscored label of each type gets score 1.
std::atomic<std::uint32_t>& LabelScoreCounter(int pointType) {
    static std::atomic<std::uint32_t> counters[3] = {0, 0, 0};
    return counters[pointType < 0 || pointType > 2 ? 0 : pointType];
}

std::shared_ptr<scene::label::Labels> PrepareLabelsEntry(
    std::map<std::string, std::shared_ptr<scene::label::Labels>>* table, std::string const& name) {
    // Indexing inserts a null pointer for a new name. The reference makes the assignment below
    // store the new entry in the table itself.
    auto& entry = (*table)[name];
    if (entry) {
        // Its labels stay; the group is made again over all of them.
        entry->groups.clear();
    } else {
        entry = std::make_shared<scene::label::Labels>();
    }
    return entry;
}

std::shared_ptr<style::ILabelStyles> LabelChunkReader::_styles() const {
    return _option.labelStyles ? _option.labelStyles->getStyles(_name) : nullptr;
}

// Must run after the last _build, because the size is taken here: 5 earlier labels and 3 new ones
// give one group from 0 over 8.
void LabelChunkReader::_closeGroup(scene::label::Labels* labels) const {
    labels->groups.emplace_back(_name, 0, static_cast<int>(labels->labels.size()));
}

void LabelChunkReader::_build(Record const& record, LabelTag const& chunkTag,
                              std::shared_ptr<style::ILabelStyles> const& styles,
                              scene::label::Labels* labels, int pointType) const {
    physics::label::LabelData data;
    data.alpha = 1.0f;
    // An id of "0" counts as no id, just like an empty one.
    if (record.tag.id.empty() || record.tag.id == "0") {
        data.id = common::StringUtils::ToString(LabelIdCounter().fetch_add(1), 0);
    } else {
        data.id = record.tag.id;
    }
    data.type = record.tag.idType.empty() ? chunkTag.idType : record.tag.idType;
    data.score = record.score != 0 ? record.score
                                   : static_cast<std::int64_t>(LabelScoreCounter(pointType).fetch_add(1) + 1);
    // Map labels take the view's dimming colour.
    data.dimmed = true;
    // Without points, styles or a view the record adds no label, though it may already have used
    // up an id and a score.
    if (record.points.empty() || !styles || _view == nullptr) {
        return;
    }
    auto const& style = styles->getStyle(record.styleId);
    if (!style) {
        return;
    }
    // The clamp comes before the cast, since a level of -1 would otherwise turn into 4294967295.
    auto const level = static_cast<std::uint32_t>(std::max(scene::terrain::GetLevel(_option.tileKey), 0));
    style::LabelStyleData const& styleData = style->getData(level);

    if (record.points.size() == 1) {
        label::PointLabelData point;
        point.position = record.points.front();
        point.data = data;
        // The reader sizes lines and lineStyles from the same count, so one index fits both.
        for (std::size_t i = 0; i < record.lines.size(); ++i) {
            point.textLines.push_back({record.lines[i], record.lineStyles[i]});
        }
        float const angle = record.tag.angle;
        if (angle != 0.0f) {
            // Angles from 180 up become the equal negative turn: 270 gives -90, or about -1.571
            // radians.
            float const turned = angle >= 180.0f ? angle - 360.0f : angle;
            auto const radians = static_cast<float>(static_cast<double>(turned) * 0.017453292519943295);
            auto const rotation =
                math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, radians).toQuaternion().inverseCopy();
            label::TransformInfo const info{label::TransformType::R, styleData.orientation == 2
                                                                          ? label::OrientationMethod::FollowMapUpright
                                                                          : label::OrientationMethod::FollowMap};
            for (auto* transform : {&point.iconTransform, &point.textTransform}) {
                transform->info = info;
                transform->rotation = rotation;
            }
        }
        auto built = builder::PointLabelBuilder::BuildLabel(*_view, point, styleData);
        // The icon is reached through the pointer that the next line moves away, so the decal flag
        // is set first.
        built->getIcon().setDecal(angle != 0.0f);
        labels->labels.push_back(std::move(built));
        return;
    }

    label::PolylineLabelData polyline;
    polyline.data = data;
    // A line label carries a single text, so further text lines of the record are not shown.
    if (!record.lines.empty()) {
        polyline.text = record.lines.front();
    }
    polyline.line = record.points;
    labels->labels.push_back(builder::PolylineLabelBuilder::BuildLabel(*_view, polyline, styleData));
}

}  // namespace varmo::geometry::serialization::w8q
