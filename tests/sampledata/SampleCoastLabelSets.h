#pragma once

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "SampleCoastLabels.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast {

// The labels a frame draws, each with the tile level whose set it came
// from, to find two sets drawn over each other (a level's labels over the
// labels of the level before it) in a frame of a zoom.
class LabelSets {
public:
    explicit LabelSets(view::IRenderView& view) : view_(view) {}

    // The label categories, as the styles read so far made them.
    std::vector<std::string> categories() const {
        std::vector<std::string> names;
        for (auto const& [name, policy] : view_.getGeometryManager()->getLabelManager()->getPolicyTable()) {
            names.push_back(name);
        }
        return names;
    }

    // A label part drawn now: placed, or a leaving copy still visible.
    struct Drawn {
        PlacedBox box;
        // The label as the levels of the tiles that brought it know it: a
        // leaving copy carries its label's record and place, not the label.
        std::tuple<std::string, std::string, long long, long long> name;
        int level;  // -1 when unknown
        bool leaving;
    };

    // The label parts drawn now, each with its level; remembers the level
    // each is placed from, for its leaving copy later.
    std::vector<Drawn> drawn() {
        learnLevels();
        std::vector<Drawn> parts;
        for (auto const& category : categories()) {
            auto const policy = labelPolicy(view_, category);
            if (!policy)
                continue;
            std::vector<PlacedBox> boxes;
            auto const add = [&](physics::label::ILabel const* label, physics::chunk::ILabelChunk const& chunk,
                                 bool text, bool leaving) {
                boxes.clear();
                appendBoxes(boxes, category, label, chunk, text);
                int const level = levelOf(*label, leaving);
                for (auto& box : boxes) {
                    if (leaving)
                        box.name += " (leaving)";
                    parts.push_back({box, nameOf(*label), level, leaving});
                }
            };
            auto const& deployer = *policy->getDeployer();
            for (auto* label : deployer.getIconRenderableLabels())
                if (label->getIcon().getAlpha() > 0.02f)
                    add(label, *label->getIcon().getChunk(), false, false);
            for (auto* label : deployer.getTextRenderableLabels())
                if (label->getText().getAlpha() > 0.02f)
                    add(label, *label->getText().getChunk(), true, false);
            for (auto const& copy : policy->getExitIconLabels())
                if (copy->getIcon().getAlpha() > 0.02f)
                    add(copy.get(), *copy->getIcon().getChunk(), false, true);
            for (auto const& copy : policy->getExitTextLabels())
                if (copy->getText().getAlpha() > 0.02f)
                    add(copy.get(), *copy->getText().getChunk(), true, true);
        }
        for (auto const& d : parts) {
            if (!d.leaving && d.level >= 0)
                lastPlaced_[d.name] = d.level;
        }
        return parts;
    }

    // Two different labels of two levels, or two leaving ones, over each
    // other in the frame drawn now; a label crossing over itself (a place
    // shown at both levels) is one label. `first` describes the first pair.
    int overlaps(std::string* first) {
        auto const parts = drawn();
        int count = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                auto const& a = parts[i];
                auto const& b = parts[j];
                // Leaving copies keep apart as they fade, whatever their
                // levels: the camera that moves them brings them together.
                bool const twoLevels = a.level >= 0 && b.level >= 0 && a.level != b.level;
                if ((!twoLevels && !(a.leaving && b.leaving)) || a.name == b.name || !a.box.overlaps(b.box))
                    continue;
                if (count++ == 0 && first != nullptr) {
                    *first = a.box.describe() + " of level " + std::to_string(a.level) + " over " +
                             b.box.describe() + " of level " + std::to_string(b.level);
                }
            }
        }
        return count;
    }

private:
    static std::tuple<std::string, std::string, long long, long long> nameOf(physics::label::ILabel const& label) {
        auto const& p = label.getPosition();
        return {label.getData().name, label.getData().id, std::llround(p.x * 100), std::llround(p.y * 100)};
    }

    // The tile level of every label the tile layers hold now (held tiles
    // standing in among them).
    void learnLevels() {
        levels_.clear();
        auto const learn = [&](scene::label::ILabelsContainer const* container, int level) {
            if (container == nullptr || !container->getLabels())
                return;
            for (auto const& label : container->getLabels()->labels) {
                if (label)
                    levels_[label.get()] = level;
            }
        };
        for (auto const& [id, layer] : view_.getSceneManager()->getLayers()) {
            for (auto const& [key, shape] : layer->getContentTiles()) {
                if (!shape)
                    continue;
                int const level = scene::terrain::GetLevel(key);
                // A label layer's tile is its container; a vector tile's
                // label meshes are.
                learn(dynamic_cast<scene::label::ILabelsContainer const*>(shape.get()), level);
                for (auto const& mesh : shape->getMeshes()) {
                    learn(dynamic_cast<scene::label::ILabelsContainer const*>(mesh.get()), level);
                }
            }
        }
    }

    // A label's level: its tile's; a leaving copy's, the level its label was
    // last placed from.
    int levelOf(physics::label::ILabel const& label, bool leaving) const {
        if (leaving) {
            auto const found = lastPlaced_.find(nameOf(label));
            return found == lastPlaced_.end() ? -1 : found->second;
        }
        auto const found = levels_.find(&label);
        return found == levels_.end() ? -1 : found->second;
    }

    view::IRenderView& view_;
    std::map<physics::label::ILabel const*, int> levels_;
    std::map<std::tuple<std::string, std::string, long long, long long>, int> lastPlaced_;
};

}  // namespace varmo::test::sample_coast
