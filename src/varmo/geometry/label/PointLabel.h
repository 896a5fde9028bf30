#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/PointIcon.h"
#include "varmo/geometry/label/PointText.h"
#include "varmo/physics/label/LabelData.h"

namespace varmo::geometry::label {

// A label at one map position: a PointIcon and a PointText embedded, reading
// the label's anchor (position, scales and weight) through a reference.
// Render thread only.
class PointLabel : public base::object::ObjectBase<IPointLabel> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Vector2d = math::algebra::Vector2T<double, double>;
    using Vector3d = math::algebra::Vector3T<double, double>;

    explicit PointLabel(view::IRenderView const& view);
    ~PointLabel() override;
    PointLabel(PointLabel const&) = delete;
    PointLabel& operator=(PointLabel const&) = delete;

    void updateScreenPosition(physics::label::HeightParam const& param) override;
    void updateTerrainHeight() override;
    void updateTerrainHeight(scene::terrain::TileKey const& tileKey) override;
    void reset() override;
    bool isInViewBound(Vector2 const& viewMin, Vector2 const& viewMax) const override;
    void skipEntrance() override;
    bool isEntrance() const override { return _entrance; }
    void setEntrance(bool entrance) override;
    void setCompleteIconEntrance(bool complete) override { _completeIconEntrance = complete; }
    bool getCompleteIconEntrance() const override { return _completeIconEntrance; }
    void setCompleteTextEntrance(bool complete) override { _completeTextEntrance = complete; }
    bool getCompleteTextEntrance() const override { return _completeTextEntrance; }
    Vector2 const& getScreenPosition() const override { return _anchor.screenPosition; }
    void setScreenPosition(Vector2 const& position) override { _anchor.screenPosition = position; }
    Vector2d const& getPosition() const override { return _position; }
    Vector3d const& getPosition3d() const override { return _anchor.position3d; }
    void setPosition(Vector2d const& position) override { _position = position; }
    float const& getHeight() const override { return _height; }
    void setHeight(float const& height) override { _height = height; }
    float const& getTerrainHeight() const override { return _terrainHeight; }
    void setTerrainHeight(float const& height) override { _terrainHeight = height; }
    physics::label::LabelData const& getData() const override { return _data; }
    void setData(physics::label::LabelData const& data) override;
    void setScore(long long score) override { _data.score = score; }
    IIcon& getIcon() override { return _icon; }
    IIcon const& getConstIcon() const override { return _icon; }
    IText& getText() override { return _text; }
    IText const& getConstText() const override { return _text; }
    void updateViewScale() override;
    bool getClickable() const override { return _data.clickable; }
    void setClickable(bool clickable) override { _data.clickable = clickable; }
    // The copy that plays the exit transitions, refreshed in place from this
    // label's present state; made here when no style was bound yet.
    std::shared_ptr<physics::label::ILabel> getTransitionLabel() override;
    void setPixelOffset(Vector2 const& offset) override { _anchor.pixelOffset = offset; }
    Vector2 const& getPixelOffset() const override { return _anchor.pixelOffset; }
    Vector2 getScaledPixelOffset() const override { return _anchor.pixelOffset * _anchor.scale; }
    void setPolicy(physics::label::policy::ILabelPolicy* policy) override { _policy = policy; }
    physics::label::policy::ILabelPolicy* getPolicy() const override { return _policy; }
    void setCompetitionWeight(float weight) override { _anchor.competitionWeight = weight; }
    float getCompetitionWeight() const override { return _anchor.competitionWeight; }

    void bindStyleResult(PointLabelStyleResult const& result, EntranceTransition entrance) override;
    float getScale() const override { return _anchor.scale; }
    void setScale(float scale) override { _anchor.scale = scale; }

    float getViewScale() const { return _anchor.viewScale; }
    PointIcon& getPointIcon() { return _icon; }
    PointText& getPointText() { return _text; }

    // Transform codes of label records: "<type>" or "<type>_<orientation>",
    // type one of S, SR, SRT, ST, R, RT, T (else none), orientation "A"
    // (follow the map) or "H" (follow the map, upright), else the screen.
    static TransformInfo _getTransform(std::string const& code);
    // Ranks for labels without one. Labels are built on several content
    // workers, so the counter is atomic.
    static int _GetAutoRank();

private:
    float _height = 0.0f;
    float _terrainHeight = 0.0f;
    Vector2d _position{0.0, 0.0};
    PointAnchor _anchor;
    Vector2 _viewBoundMin{0.0f, 0.0f};
    Vector2 _viewBoundMax{0.0f, 0.0f};
    PointIcon _icon;
    PointText _text;
    physics::label::LabelData _data;
    std::shared_ptr<PointLabel> _transitionLabel;
    physics::label::policy::ILabelPolicy* _policy = nullptr;
    bool _entrance = true;
    bool _completeIconEntrance = false;
    bool _completeTextEntrance = false;

    static std::atomic<int> _AutoRank;
};

}  // namespace varmo::geometry::label
