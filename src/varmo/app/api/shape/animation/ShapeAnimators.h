#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/animation/AnimatorBase.h"
#include "varmo/app/api/shape/animation/IShapeAnimator.h"
#include "varmo/app/api/shape/animation/PerLevelCircleWaveData.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::app::api::shape::animation {

// The shape side of an animator: the shapes it plays on, shown at start and
// let go (hidden when asked) at stop.
class API_ShapeAnimatorBase : public api::animation::AnimatorBase<IShapeAnimator> {
public:
    using ShapePtr = std::shared_ptr<IShape>;

    API_ShapeAnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id,
                          api::animation::InterpolationData const& data);

    // An empty pointer is not kept: there would be nothing to show or scale.
    void addShape(ShapePtr const& shape) override;
    void clearPolygons() override;
    void setHideAtStop(bool hide) override { _hideAtStop = hide; }

    bool getHideAtStop() const { return _hideAtStop; }
    std::vector<ShapePtr> const& getShapes() const { return _shapes; }

protected:
    void _doStart() override;
    void _doStop() override;
    bool _isValid() override { return !_shapes.empty(); }

    virtual void _initializeShape(ShapePtr const& shape) = 0;
    virtual void _start() = 0;
    virtual void _stop() = 0;

    std::vector<ShapePtr> _shapes;
    bool _hideAtStop = false;
};

// Scales every shape from a start to an end radius measured on the screen
// while its alpha goes from a start to an end value, both chosen by the
// view's current level. The shapes' own geometry is the unit: an outline of
// radius 1 m becomes a circle of the wave's radius.
class CircleWaveShapeAnimator : public API_ShapeAnimatorBase {
public:
    CircleWaveShapeAnimator(IAppEngine* engine, view::IRenderView* view, PerLevelCircleWaveDatas const& datas);

    // One entry per level 0 to the application's maximum level.
    std::vector<CircleWaveData> const& getLevelTable() const { return _levelTable; }
    // The entry of `level`, clamped to the table: a level beyond it reads
    // its nearest end. A table without entries reads all zeros.
    CircleWaveData entryAt(std::int32_t level) const;

    // Entry k holds the last entry (in list order) whose level is at most k;
    // levels below the first entry are invisible with radius 0. Levels
    // outside 0 to maxLevel are cut to it, so no record makes the table
    // larger than the map's levels.
    static std::vector<CircleWaveData> BuildLevelTable(std::vector<PerLevelCircleWaveData> const& datas,
                                                       std::int32_t maxLevel);

protected:
    void _doUpdate(float progress) override;
    void _initializeShape(ShapePtr const&) override {}
    void _start() override { _doUpdate(0.0f); }
    void _stop() override {}

private:
    std::int32_t _currentLevel() const;

    std::vector<CircleWaveData> _levelTable;
    math::algebra::Vector4T<float, float> _color{1.0f, 1.0f, 1.0f, 1.0f};
};

// The managers' stand-in for ids that are not filed: it collects, shows,
// hides and times like any animator, and changes nothing else.
class NullShapeAnimator : public API_ShapeAnimatorBase {
public:
    NullShapeAnimator(IAppEngine* engine, view::IRenderView* view);

protected:
    void _doUpdate(float) override {}
    void _initializeShape(ShapePtr const&) override {}
    void _start() override {}
    void _stop() override {}
};

}  // namespace varmo::app::api::shape::animation
