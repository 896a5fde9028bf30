/*
 * Joins the glyph icon, the empty text part and the label's own state into one object behind the
 * label interface. The label owns the screen point and the scale, and its parts read them through
 * references, so it can be neither copied nor moved and its fields must be declared in a fixed
 * order. A style is bound and a line laid first; after that, height and screen updates move the
 * label without touching either. For exit transitions it owns a second label, which has its own
 * chunks.
 */
#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IPolylineLabel.h"
#include "varmo/geometry/label/PolylineIcon.h"
#include "varmo/geometry/label/PolylineText.h"
#include "varmo/physics/label/LabelData.h"

namespace varmo::geometry::label {

// A label laid along a line, such as a road name. Its PolylineIcon places,
// bounds and draws the glyphs; its PolylineText only completes the label
// contract. A polyline label is never shifted by its pixel offset. Render
// thread only, once built.
class PolylineLabel : public base::object::ObjectBase<IPolylineLabel> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Vector2d = math::algebra::Vector2T<double, double>;
    using Vector3d = math::algebra::Vector3T<double, double>;
    using Vector4d = math::algebra::Vector4T<double, double>;

    // The view is kept as a plain pointer and has to outlive the label.
    explicit PolylineLabel(view::IRenderView const& view);
    ~PolylineLabel() override;
    PolylineLabel(PolylineLabel const&) = delete;
    PolylineLabel& operator=(PolylineLabel const&) = delete;

    // Writes the 3D position and then the screen point; call it after a change of position, height
    // or terrain height, since the setters below do not project.
    void updateScreenPosition(physics::label::HeightParam const& param) override;
    void updateTerrainHeight() override;
    void updateTerrainHeight(scene::terrain::TileKey const& tileKey) override;
    void reset() override;
    // Strict: a label whose box only touches the rectangle is outside.
    bool isInViewBound(Vector2 const& viewMin, Vector2 const& viewMax) const override;
    void skipEntrance() override {}
    bool isEntrance() const override { return _entrance; }
    void setEntrance(bool entrance) override { _entrance = entrance; }
    void setCompleteIconEntrance(bool complete) override { _completeIconEntrance = complete; }
    bool getCompleteIconEntrance() const override { return _completeIconEntrance; }
    void setCompleteTextEntrance(bool complete) override { _completeTextEntrance = complete; }
    bool getCompleteTextEntrance() const override { return _completeTextEntrance; }
    Vector2 const& getScreenPosition() const override { return _screenPosition; }
    // Holds only until the next updateScreenPosition, which overwrites it.
    void setScreenPosition(Vector2 const& position) override { _screenPosition = position; }
    Vector2d const& getPosition() const override { return _position; }
    Vector3d const& getPosition3d() const override { return _position3d; }
    void setPosition(Vector2d const& position) override { _position = position; }
    float const& getHeight() const override { return _height; }
    void setHeight(float const& height) override { _height = height; }
    float const& getTerrainHeight() const override { return _terrainHeight; }
    void setTerrainHeight(float const& height) override { _terrainHeight = height; }
    physics::label::LabelData const& getData() const override { return _data; }
    void setData(physics::label::LabelData const& data) override;
    // Changes the stored record, so a later setData replaces the score; setClickable works the
    // same way.
    void setScore(long long score) override { _data.score = score; }
    IIcon& getIcon() override { return _icon; }
    IIcon const& getConstIcon() const override { return _icon; }
    IText& getText() override { return _text; }
    IText const& getConstText() const override { return _text; }
    // Nothing to do here: the scale changes only when a style is bound.
    void updateViewScale() override {}
    bool getClickable() const override { return _data.clickable; }
    void setClickable(bool clickable) override { _data.clickable = clickable; }
    // The copy that plays the exit transitions; made here when no style was
    // bound yet.
    std::shared_ptr<physics::label::ILabel> getTransitionLabel() override;
    // Stored and handed back, but getScaledPixelOffset answers zero whatever is set here.
    void setPixelOffset(Vector2 const& offset) override { _pixelOffset = offset; }
    Vector2 const& getPixelOffset() const override { return _pixelOffset; }
    Vector2 getScaledPixelOffset() const override { return {0.0f, 0.0f}; }
    // The policy is not owned; the caller keeps it alive while it is set.
    void setPolicy(physics::label::policy::ILabelPolicy* policy) override { _policy = policy; }
    physics::label::policy::ILabelPolicy* getPolicy() const override { return _policy; }
    void setCompetitionWeight(float weight) override { _competitionWeight = weight; }
    float getCompetitionWeight() const override { return _competitionWeight; }

    // Replaces images, glyph records, margins, transitions and scale together, then brings the
    // transition copy's icon up to date.
    void bindStyleResult(PolylineLabelStyleResult const& result) override;
    float getScale() const override { return _scale; }
    float const& getPadding() const override { return _padding; }
    // Kept in the label only; the icon and the text have padding setters of their own.
    void setPadding(float const& padding) override { _padding = padding; }

    // Lays the label on its line; the anchor becomes its position.
    void makeLine(std::vector<Vector4d> const& points);
    PolylineIcon& getPolylineIcon() { return _icon; }
    PolylineText& getPolylineText() { return _text; }
    // The transition copy as it stands, without refreshing it.
    std::shared_ptr<PolylineLabel> const& peekTransitionLabel() const { return _transitionLabel; }

private:
    // Makes the copy on first use. The constructor does not call this, so a copy gets no copy of
    // its own until a style is bound to it or it is asked for one.
    void _refreshTransitionIcon();

    physics::label::LabelData _data;
    float _padding = 0.0f;
    // Style scale times display density. The icon holds a reference to this field, so it must stay
    // declared before _icon.
    float _scale = 1.0f;
    float _height = 0.0f;
    // Added after the height has been scaled, so the height scale does not affect it.
    float _terrainHeight = 0.0f;
    float _competitionWeight = 1.0f;
    Vector2d _position{0.0, 0.0};
    // Has the capped height as z; setPosition does not change it, only makeLine and
    // updateScreenPosition do.
    Vector3d _position3d{0.0, 0.0, 0.0};
    Vector2 _pixelOffset{0.0f, 0.0f};
    // Referenced by both parts, so it has to come before them in this list and be destroyed after
    // them.
    Vector2 _screenPosition{0.0f, 0.0f};
    physics::label::policy::ILabelPolicy* _policy = nullptr;
    PolylineIcon _icon;
    PolylineText _text;
    view::IRenderView const* _renderView;
    // Null until a style is bound or the copy is asked for; callers may hold it longer than this
    // label lives.
    std::shared_ptr<PolylineLabel> _transitionLabel;
    // True for a new label and again after reset; the two completion flags below are left alone by
    // reset.
    bool _entrance = true;
    bool _completeIconEntrance = false;
    bool _completeTextEntrance = false;
};

}  // namespace varmo::geometry::label
