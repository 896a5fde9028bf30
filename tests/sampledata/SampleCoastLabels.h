/*
 * Turns the labels the engine has placed into plain screen boxes that tests can compare and print.
 * placedBoxes looks up each category's policy through labelPolicy, walks its deployer's icon and
 * text lists, and hands each label's chunk to appendBoxes, which adds one box or one per glyph.
 * Nothing is cached, so the result holds for the moment of the call.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/physics/bound/PointLabelBound.h"
#include "varmo/physics/bound/PolylineLabelBound.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast {

// One drawn part of a label on the screen: a point label's icon or text
// box, or one glyph box of a road name.
struct PlacedBox {
    std::string category;
    // Not owned; boxes of one label share this pointer, so callers can tell a label's own parts
    // from another label's.
    physics::label::ILabel const* label = nullptr;
    std::string name;
    bool text = false;  // a box letters are drawn in
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    bool overlaps(PlacedBox const& o) const {
        // Strict comparisons: boxes that only touch do not overlap, as with x ranges 0 to 10 and
        // 10 to 20.
        return minX < o.maxX && o.minX < maxX && minY < o.maxY && o.minY < maxY;
    }
    std::string describe() const {
        std::ostringstream out;
        out << category << " \"" << name << "\" " << (text ? "text" : "icon") << " [" << minX << ", " << minY
            << " - " << maxX << ", " << maxY << "]";
        return out.str();
    }
};

// The boxes one part of a label (its icon's or its text's chunk) covers.
inline void appendBoxes(std::vector<PlacedBox>& boxes, std::string const& category,
                        physics::label::ILabel const* label, physics::chunk::ILabelChunk const& chunk,
                        bool text) {
    auto const& bound = chunk.getLabelBound();
    if (auto const* polyline = dynamic_cast<physics::bound::PolylineLabelBound const*>(&bound)) {
        for (auto const& glyph : polyline->getPolylineBound().boxes) {
            // Marked as text whatever the caller passed, because a road name's glyphs arrive
            // through its icon, for which placedBoxes passes false.
            boxes.push_back({category, label, label->getData().name, true, glyph.min.x, glyph.min.y,
                             glyph.max.x, glyph.max.y});
        }
        return;
    }
    auto const& box = bound.getBound();
    // Under one pixel in either direction adds nothing: 0.5 x 20 is dropped, 1 x 20 is kept.
    if (box.max.x - box.min.x < 1 || box.max.y - box.min.y < 1)
        return;  // no image
    boxes.push_back(
        {category, label, label->getData().name, text, box.min.x, box.min.y, box.max.x, box.max.y});
}

inline std::shared_ptr<geometry::label::policy::LabelPolicy> labelPolicy(view::IRenderView& view,
                                                                         std::string const& category) {
    auto const& labels = view.getGeometryManager()->getLabelManager();
    // Null when the category's policy is of another kind, so callers test the result before use.
    return std::dynamic_pointer_cast<geometry::label::policy::LabelPolicy>(labels->getPolicy(category));
}

// The engine's own list of the labels the frame placed, per category.
inline std::vector<PlacedBox> placedBoxes(view::IRenderView& view,
                                          std::vector<std::string> const& categories) {
    std::vector<PlacedBox> boxes;
    for (auto const& category : categories) {
        auto const policy = labelPolicy(view, category);
        if (!policy)
            continue;
        auto const& deployer = *policy->getDeployer();
        // A point label in both lists yields two boxes with the same label pointer. Alpha is not
        // looked at, so a label still fading in counts too.
        for (auto* label : deployer.getIconRenderableLabels())
            appendBoxes(boxes, category, label, *label->getIcon().getChunk(), false);
        for (auto* label : deployer.getTextRenderableLabels())
            appendBoxes(boxes, category, label, *label->getText().getChunk(), true);
    }
    return boxes;
}

}  // namespace varmo::test::sample_coast
