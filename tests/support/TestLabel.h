/*
 * Offers in-memory versions of a transform, an icon, a text and a label that store what they are
 * given and hand it back. A label owns one icon and one text by value, and each of those owns a
 * transform that a test can replace with a shared one. Code under test works through the interface
 * getters and setters, while the test reads the public fields and counters to see what happened.
 * The bound callbacks run in the middle of makeBound, which is where a test can supply chunk
 * geometry that the parts do not compute.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/ITransform.h"
#include "varmo/physics/label/ILabel.h"

// Small stand-ins for the label side, header only, for tests of whatever
// reads labels (chunks, badges, placement) without the real label objects.
namespace varmo::test {

// Scales each vertex about the pivot by the data's scale and then moves it
// by its translation, whatever the info selects; keeps the pivot of the last
// apply.
class TestTransform : public base::object::ObjectBase<geometry::label::ITransform> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;

    // Changes the quad in place and is not idempotent: a second call on the same quad scales and
    // moves the vertices again. The stored rotation takes no part.
    void apply(geometry::label::LabelQuad* quad, Vector2 const& pivot) const override {
        lastPivot = pivot;
        ++applyCount;
        for (auto& vertex : *quad) {
            // With pivot (10, 10), scale (2, 2) and translation (5, 0), a vertex at (12, 10) is 2
            // right of the pivot, becomes 4 right of it at (14, 10), and ends at (19, 10). The
            // translation is added last, so it is not scaled.
            vertex.position = (vertex.position - pivot) * _data.scale + pivot + _data.translation;
        }
    }
    // Writes only the public field; the info inside the data stays as it was, so getData does not
    // show the selection.
    void selectTransform(geometry::label::TransformInfo const& info) override { selected = info; }
    // The counterpart of selectTransform: it changes the info in the data and leaves selected
    // alone.
    void setInfo(geometry::label::TransformInfo const& info) override { _data.info = info; }
    geometry::label::TransformData const& getData() const override { return _data; }
    void setData(geometry::label::TransformData const& data) override {
        _data = data;
        // Replacing the data also replaces the selection, so after this call selected and the info
        // in the data agree until one of them is set alone.
        selected = data.info;
    }
    void setTranslation(Vector2 const& translation) override { _data.translation = translation; }
    void setScale(Vector2 const& scale) override { _data.scale = scale; }
    void setRotation(math::algebra::QuaternionT<float, float> const& rotation) override {
        _data.rotation = rotation;
    }
    // Restores the neutral geometry only. The info, the selection, the last pivot and the apply
    // count survive, so a test can still inspect them after a reset.
    void reset() override {
        _data.translation = Vector2(0, 0);
        _data.scale = Vector2(1, 1);
        _data.rotation = math::algebra::QuaternionT<float, float>::Identity();
    }

    geometry::label::TransformInfo selected;
    // Mutable, like the counter below, because apply is const in the interface but still has to
    // leave a trace for the test.
    mutable Vector2 lastPivot;
    mutable int applyCount = 0;

private:
    geometry::label::TransformData _data;
};

// An icon that only keeps what it is given; drawing and bounds do nothing.
class TestIcon : public base::object::ObjectBase<geometry::label::IIcon> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;

    // Keeps the image, badges, alpha and transform, so a test that needs a fresh icon has to clear
    // them itself.
    void reset() override {}
    void makeBound() override {
        // An empty std::function throws when called, so a test that sets no callback must be
        // caught here.
        if (onMakeBound) {
            onMakeBound();
        }
    }
    // Keeps only the latest factor; the chunk's boxes are not touched, so a test that needs
    // competition boxes has to place them itself.
    void makeCompetitionBound(float factor) override { lastCompetitionFactor = factor; }
    void draw(image::ImageData*, base::toolkit::PointT<int> const&) const override {}
    int fillVertices(base::container::ByteArray*, base::toolkit::PointT<int> const&,
                     Vector2 const&) const override {
        // Reports that nothing was written, and the byte array is left as it was.
        return 0;
    }
    Vector2 const& getScreenPosition() const override { return screenPosition; }
    // Counts the icon itself plus its badges: 1 with none, 3 with two. The image does not matter,
    // so an icon without one still counts.
    int getCount() const override { return 1 + static_cast<int>(_decorations.size()); }
    geometry::label::transition::Transition const& getTransition() const override { return _transition; }
    void setTransition(geometry::label::transition::Transition const& transition) override {
        _transition = transition;
    }
    Vector2 const& getCenter() const override { return _center; }
    Vector2 const& getOrigin() const override { return _origin; }
    void setOrigin(Vector2 const& origin) override { _origin = origin; }
    std::shared_ptr<image::ImageData> const& getImage() const override { return _image; }
    // Must choose the same transform as getTransformData, or values set through this reference
    // would not be seen by readers of the data.
    geometry::label::ITransform& getTransform() override { return realTransform ? *realTransform : transform; }
    geometry::label::TransformData const& getTransformData() const override {
        return realTransform ? realTransform->getData() : transform.getData();
    }
    float getAlpha() const override { return alpha; }
    void setAlpha(float value) override { alpha = value; }
    void setDecal(bool value) override { _decal = value; }
    bool getDecal() const override { return _decal; }
    void setPadding(float) override {}
    std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const override { return chunk; }
    bool getDimmed() const override { return dimmed; }
    // Appends without a check, so the same badge added twice counts twice in getCount.
    void addBadge(std::shared_ptr<geometry::label::badge::IBadge> const& badge) override {
        _decorations.push_back(badge);
    }
    // Ignores the request; clearBadge is what empties the list.
    void removeBadge(std::string const&) override {}
    void clearBadge() override { _decorations.clear(); }
    std::vector<std::shared_ptr<geometry::label::badge::IBadge>> const& getDecorations() const override {
        return _decorations;
    }
    void setImage(std::shared_ptr<image::ImageData> const& image) override { _image = image; }

    // Set by the test directly. Moving the label with setScreenPosition does not change it, so a
    // test that needs both to agree must set both.
    Vector2 screenPosition;
    float alpha = 1.0f;
    bool dimmed = false;
    TestTransform transform;
    // When set, the part uses this transform (a real one) instead.
    std::shared_ptr<geometry::label::ITransform> realTransform;
    // Null until a test supplies one, and getChunk returns a reference to this pointer, so
    // replacing it is seen through references already held.
    std::shared_ptr<physics::chunk::ILabelChunk> chunk;
    // Run by makeBound, so a test can place the chunk's boxes.
    std::function<void()> onMakeBound;
    // The factor of the last makeCompetitionBound; 0 before the first.
    float lastCompetitionFactor = 0.0f;

private:
    geometry::label::transition::Transition _transition;
    Vector2 _center;
    // Starts at one half on both axes until setOrigin changes it. The center above has no setter
    // and keeps its initial value.
    Vector2 _origin{0.5f, 0.5f};
    std::shared_ptr<image::ImageData> _image;
    std::vector<std::shared_ptr<geometry::label::badge::IBadge>> _decorations;
    bool _decal = false;
};

// A text part that only keeps its alpha, transform and plain fields;
// drawing and bounds do nothing.
class TestText : public base::object::ObjectBase<geometry::label::IText> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;

    // Keeps images, layouts, alpha and transform as they are.
    void reset() override {}
    void draw(image::ImageData*, base::toolkit::PointT<int> const&) const override {}
    int fillVertices(base::container::ByteArray*, base::toolkit::PointT<int> const&,
                     Vector2 const&) const override {
        return 0;
    }
    // The icon passed in is not used. The callback gets the layout in force at this moment, so
    // code that tries several layouts by calling setLayout and makeBound in turn reaches the test
    // once per layout.
    void makeBound(geometry::label::IIcon const&) override {
        if (onMakeBound) {
            onMakeBound(getLayout());
        }
    }
    void makeCompetitionBound(float) override {}
    // Zero until setImages is called, unlike the icon, which counts itself. Null images in the
    // list are counted too.
    int getCount() const override { return static_cast<int>(_images.size()); }
    geometry::label::transition::Transition const& getTransition() const override { return _transition; }
    void setTransition(geometry::label::transition::Transition const& transition) override {
        _transition = transition;
    }
    std::vector<std::shared_ptr<image::ImageData>> const& getImages() const override { return _images; }
    base::toolkit::SizeT<unsigned int> const& getSize() const override { return _size; }
    // Stored on its own: setting images does not update the size, and setting the size does not
    // touch the images.
    void setSize(base::toolkit::SizeT<unsigned int> const& size) override { _size = size; }
    float getAlpha() const override { return alpha; }
    void setAlpha(float value) override { alpha = value; }
    // Has two modes: without a separate current layout the first candidate is the current one;
    // after setLayouts the separate value decides.
    geometry::style::LayoutType getLayout() const override { return _current ? *_current : _layouts.front(); }
    void setLayout(geometry::style::LayoutType layout) override {
        // In the plain mode this overwrites the first candidate, so getLayouts changes as well.
        // After setLayouts with two candidates and the second as current, choosing the first
        // changes getLayout while both candidates stay in place.
        if (_current) {
            *_current = layout;
        } else {
            _layouts.front() = layout;
        }
    }
    std::vector<geometry::style::LayoutType> const& getLayouts() const override { return _layouts; }
    // Follows the same choice as getTransformData, so a write through this reference is visible in
    // the data.
    geometry::label::ITransform& getTransform() override { return realTransform ? *realTransform : transform; }
    geometry::label::TransformData const& getTransformData() const override {
        return realTransform ? realTransform->getData() : transform.getData();
    }
    void setPadding(float) override {}
    std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const override { return chunk; }
    bool getShow() const override { return show; }
    // Only a flag: count, images and bounds are the same for a hidden text.
    void setShow(bool value) override { show = value; }

    float alpha = 1.0f;
    bool show = true;
    TestTransform transform;
    // When set, the part uses this transform (a real one) instead.
    std::shared_ptr<geometry::label::ITransform> realTransform;
    std::shared_ptr<physics::chunk::ILabelChunk> chunk;
    // Run by makeBound with the current layout, so a test can place the
    // chunk's boxes per layout.
    std::function<void(geometry::style::LayoutType)> onMakeBound;

    // One entry per text line; getCount follows.
    void setImages(std::vector<std::shared_ptr<image::ImageData>> images) { _images = std::move(images); }
    // A candidate list apart from the current layout: setLayout then changes
    // only the current one.
    void setLayouts(std::vector<geometry::style::LayoutType> layouts, geometry::style::LayoutType current) {
        _layouts = std::move(layouts);
        // The current layout need not be one of the candidates; no check is made. From here on
        // getLayout no longer reads the list, so an empty candidate list is allowed.
        _current = current;
    }

private:
    geometry::label::transition::Transition _transition;
    std::vector<std::shared_ptr<image::ImageData>> _images;
    // Empty until setLayouts, and not emptied again afterwards, so a text does not fall back to
    // the plain mode.
    std::optional<geometry::style::LayoutType> _current;
    base::toolkit::SizeT<unsigned int> _size;
    // Starts with one value-initialized layout because getLayout and setLayout use front() while
    // no current layout is set, and front() on an empty vector is undefined. setLayouts, the one
    // place that replaces the list, sets the current layout too.
    std::vector<geometry::style::LayoutType> _layouts{geometry::style::LayoutType{}};
};

// A label whose data, competition weight and plain fields can be set; its
// parts are a TestIcon and a TestText.
class TestLabel : public base::object::ObjectBase<physics::label::ILabel> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;

    TestLabel() = default;
    explicit TestLabel(physics::label::LabelData data, float weight = 1.0f)
        : _data(std::move(data)), _competitionWeight(weight) {}

    // Only counts the call and ignores the height parameter; the screen position changes through
    // setScreenPosition alone.
    void updateScreenPosition(physics::label::HeightParam const&) override { ++screenPositionUpdates; }
    void updateTerrainHeight() override { ++terrainHeightUpdates; }
    // The per-tile variant is not counted, so terrainHeightUpdates reflects calls of the variant
    // without arguments.
    void updateTerrainHeight(scene::terrain::TileKey const&) override {}
    // Makes the label enter again, and leaves the icon and text completion flags, the data and the
    // positions alone.
    void reset() override { _entrance = true; }
    bool isInViewBound(Vector2 const& viewMin, Vector2 const& viewMax) const override {
        // Both edges are inclusive: for a view from (0, 0) to (100, 50), a label at (100, 50) is
        // inside and one at (101, 50) is not. Only the anchor point is tested, not the extent of
        // the icon or text.
        return viewMin.x <= _screenPosition.x && _screenPosition.x <= viewMax.x &&
               viewMin.y <= _screenPosition.y && _screenPosition.y <= viewMax.y;
    }
    // Leaves the entrance flag as it is, so isEntrance can still be true after this call.
    void skipEntrance() override {}
    bool isEntrance() const override { return _entrance; }
    void setEntrance(bool entrance) override { _entrance = entrance; }
    void setCompleteIconEntrance(bool complete) override { _completeIcon = complete; }
    bool getCompleteIconEntrance() const override { return _completeIcon; }
    void setCompleteTextEntrance(bool complete) override { _completeText = complete; }
    bool getCompleteTextEntrance() const override { return _completeText; }
    Vector2 const& getScreenPosition() const override { return _screenPosition; }
    void setScreenPosition(Vector2 const& position) override { _screenPosition = position; }
    math::algebra::Vector2T<double, double> const& getPosition() const override { return _position; }
    math::algebra::Vector3T<double, double> const& getPosition3d() const override { return _position3d; }
    void setPosition(math::algebra::Vector2T<double, double> const& position) override {
        _position = position;
        // Keeps both positions in step: x and y follow the new value and z is carried over from
        // the old 3D position.
        _position3d = math::algebra::Vector3T<double, double>(position.x, position.y, _position3d.z);
    }
    float const& getHeight() const override { return _height; }
    void setHeight(float const& height) override { _height = height; }
    float const& getTerrainHeight() const override { return _terrainHeight; }
    void setTerrainHeight(float const& height) override { _terrainHeight = height; }
    physics::label::LabelData const& getData() const override { return _data; }
    void setData(physics::label::LabelData const& data) override {
        // Replaces the whole record, including a score or clickable flag set earlier through
        // setScore or setClickable.
        _data = data;
        // The icon has its own dimmed flag, which getDimmed reads, so it has to be brought in line
        // with the new data.
        icon.dimmed = data.dimmed;
    }
    // Written into the data, so getData reports the new score at once.
    void setScore(long long score) override { _data.score = score; }
    geometry::label::IIcon& getIcon() override { return icon; }
    geometry::label::IIcon const& getConstIcon() const override { return icon; }
    geometry::label::IText& getText() override { return text; }
    geometry::label::IText const& getConstText() const override { return text; }
    void updateViewScale() override { ++viewScaleUpdates; }
    bool getClickable() const override { return _data.clickable; }
    void setClickable(bool clickable) override { _data.clickable = clickable; }
    std::shared_ptr<physics::label::ILabel> getTransitionLabel() override { return transitionLabel; }
    void setPixelOffset(Vector2 const& offset) override { _pixelOffset = offset; }
    Vector2 const& getPixelOffset() const override { return _pixelOffset; }
    // No scale is applied: an offset of (4, 8) comes back as (4, 8) whatever the view scale.
    Vector2 getScaledPixelOffset() const override { return _pixelOffset; }
    // Stores a plain pointer without taking ownership, so the policy has to outlive its use
    // through getPolicy; null means none.
    void setPolicy(physics::label::policy::ILabelPolicy* policy) override { _policy = policy; }
    physics::label::policy::ILabelPolicy* getPolicy() const override { return _policy; }
    void setCompetitionWeight(float weight) override { _competitionWeight = weight; }
    float getCompetitionWeight() const override { return _competitionWeight; }

    // Held by value, so references from getIcon and getText are good only while the label lives.
    TestIcon icon;
    TestText text;
    // What getTransitionLabel hands out; none unless a test sets one.
    std::shared_ptr<physics::label::ILabel> transitionLabel;
    // Counts calls since construction; reset does not clear this or the two counters below, so
    // compare differences when a label is reused.
    int screenPositionUpdates = 0;
    int terrainHeightUpdates = 0;
    int viewScaleUpdates = 0;

private:
    physics::label::LabelData _data;
    float _competitionWeight = 1.0f;
    Vector2 _screenPosition;
    math::algebra::Vector2T<double, double> _position;
    math::algebra::Vector3T<double, double> _position3d;
    Vector2 _pixelOffset;
    float _height = 0.0f;
    float _terrainHeight = 0.0f;
    physics::label::policy::ILabelPolicy* _policy = nullptr;
    // A new label starts in its entrance state, the same state reset returns it to.
    bool _entrance = true;
    bool _completeIcon = false;
    bool _completeText = false;
};

}  // namespace varmo::test
