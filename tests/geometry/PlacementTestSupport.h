#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/TestLabel.h"
#include "support/TestRenderView.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/ILabelShapeDataComponent.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"

// Labels with real collision chunks over fixed screen boxes, animators with a
// scripted answer, a recording vertex component and a view with its screen
// tree: enough to run placement without fonts, images or a device.
namespace varmo::test::placement {

using Box = math::primitive::AxisAlignedBox2T<float, float>;
using Vector2f = math::algebra::Vector2T<float, float>;
using geometry::label::IIcon;
using geometry::label::IText;
using geometry::style::LayoutType;
using physics::label::ILabel;

inline Box box(float x, float y, float w, float h) {
    return Box(Vector2f(x, y), Vector2f(x + w, y + h));
}

// A label whose icon chunk covers `iconBox` whenever the icon makes its
// bound; its text (when given) covers a box per layout.
struct BoxLabel {
    std::shared_ptr<TestLabel> label = std::make_shared<TestLabel>();
    std::shared_ptr<physics::chunk::PointLabelIconChunk> iconChunk =
        std::make_shared<physics::chunk::PointLabelIconChunk>();
    std::shared_ptr<physics::chunk::PointLabelTextChunk> textChunk =
        std::make_shared<physics::chunk::PointLabelTextChunk>();
    // The text's box per layout value (index = layout).
    std::vector<Box> textBoxes;
    // Every layout the text made a bound at, in order.
    std::vector<LayoutType> triedLayouts;

    explicit BoxLabel(Box const& iconBox, std::string const& id = {}) {
        physics::label::LabelData data;
        data.id = id;
        data.name = id;
        label->setData(data);
        iconChunk->setLabel(label.get());
        textChunk->setLabel(label.get());
        label->icon.chunk = iconChunk;
        label->text.chunk = textChunk;
        auto* chunk = iconChunk.get();
        label->icon.onMakeBound = [chunk, iconBox] {
            chunk->setLabelBound(iconBox);
            chunk->setCompetitionBound(iconBox);
        };
        label->icon.onMakeBound();
    }
    BoxLabel(BoxLabel const&) = delete;
    BoxLabel& operator=(BoxLabel const&) = delete;

    // Gives the label one text line whose box depends on the layout.
    void setText(std::vector<Box> boxesByLayout, std::vector<LayoutType> layouts, LayoutType current) {
        textBoxes = std::move(boxesByLayout);
        label->text.setImages({std::make_shared<image::ImageData>(1u, 1u, static_cast<image::PixelFormat>(4))});
        label->text.setLayouts(std::move(layouts), current);
        label->text.onMakeBound = [this](LayoutType layout) {
            triedLayouts.push_back(layout);
            Box const& b = textBoxes.at(static_cast<std::size_t>(layout));
            textChunk->setLabelBound(b);
            textChunk->setCompetitionBound(b);
        };
    }

    ILabel* get() const { return label.get(); }
};

// An animator with a fixed needAnimation answer whose update runs for
// `frames` calls per label (true on all but the last), counting its calls.
class ScriptedTransition : public base::object::ObjectBase<geometry::label::transition::ILabelTransition> {
public:
    explicit ScriptedTransition(bool need = true, int frames = 1) : _need(need), _frames(frames) {}

    bool needAnimation(ILabel const&) const override { return _need; }
    void initializeLabel(ILabel* label, ILabel const& reference) override {
        initialized.push_back({label, &reference});
        _left[label] = _frames;
    }
    bool update(ILabel* label, float) override {
        ++updates;
        auto it = _left.find(label);
        if (it == _left.end()) {
            return false;
        }
        return --it->second > 0;
    }
    void setDruation(unsigned int) override {}

    std::vector<std::pair<ILabel const*, ILabel const*>> initialized;
    int updates = 0;

private:
    bool _need;
    int _frames;
    std::map<ILabel const*, int> _left;
};

// Records what is written into it, in order.
class RecordingComponent : public base::object::ObjectBase<geometry::label::ILabelShapeDataComponent> {
public:
    void reset() override { written.clear(); }
    void makeIcon(IIcon const& icon) override { written.push_back({"icon", &icon, nullptr}); }
    void makeText(IText const& text) override { written.push_back({"text", nullptr, &text}); }
    void extractVisibleShape(std::shared_ptr<scene::traverser::IShapeCollector> const&) override {}
    void release() override {}

    struct Entry {
        std::string kind;
        IIcon const* icon;
        IText const* text;
    };
    std::vector<Entry> written;
};

// A view of the given size with a built screen tree whose picking order is
// the clickable policy list.
struct PlacementView {
    TestRenderView view;
    geometry::label::CompetitionInformation info;

    explicit PlacementView(int width = 1024, int height = 768) {
        view.setViewport({0, 0, width, height});
        info.screenBvh = std::make_shared<physics::bvh::LabelBVHNode>(&view, &info.clickablePolicyNames);
        info.screenBvh->build();
    }
    // What the label manager does at the start of a frame.
    void newFrame() {
        info.competingPolicyNames.clear();
        info.clickablePolicyNames.clear();
        info.screenBvh->reset();
    }
};

}  // namespace varmo::test::placement
