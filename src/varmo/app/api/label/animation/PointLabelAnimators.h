#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/animation/AnimatorBase.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/animation/IPointLabelAnimator.h"
#include "varmo/app/api/label/animation/LabelAnimationData.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::label::animation {

// The POI side of an animator: the labels it plays on, shown at start and,
// at stop, restored by the animator, then hidden or taken out of their
// layers when asked, and let go.
class PointLabelAnimatorBase : public api::animation::AnimatorBase<IPointLabelAnimator> {
public:
    using LabelPtr = std::shared_ptr<IPointLabel>;

    PointLabelAnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id,
                           api::animation::InterpolationData const& data);

    void addPointLabel(LabelPtr const& label) override;
    void clearPointLabels() override;

    std::vector<LabelPtr> const& getLabels() const { return _labels; }
    bool getHideAtStop() const { return _hideAtStop; }
    bool getRemoveAtStop() const { return _removeAtStop; }

protected:
    void _doStart() override;
    void _doStop() override;
    bool _isValid() override { return !_labels.empty(); }

    // Appends the label's entries to the per-label lists.
    virtual void _initializeLabel(LabelPtr const& label) = 0;
    virtual void _start() = 0;
    // Restores what the animator changed and empties its per-label lists.
    virtual void _stop() = 0;
    // Empties the per-label lists, kept index-aligned with the labels.
    virtual void _clearLabelValues() = 0;

    void _setHideAtStop(bool hide) { _hideAtStop = hide; }
    void _setRemoveAtStop(bool remove) { _removeAtStop = remove; }

    // The screen scale over the reference scale: what turns reference
    // pixels into screen pixels.
    double _displayScaleRatio() const;

    std::vector<LabelPtr> _labels;

private:
    void _removeLabelsFromTheirLayers();

    bool _hideAtStop = false;
    bool _removeAtStop = false;
};

// Labels fall from pixelHeight reference pixels above their places on the
// screen, once per run; every run falls again from the top.
class DropAnimator : public PointLabelAnimatorBase {
public:
    struct LabelInitialData {
        math::algebra::Vector3T<double, double> position;
    };

    DropAnimator(IAppEngine* engine, view::IRenderView* view, DropAnimationData const& data);

    float getPixelHeight() const { return _pixelHeight; }

protected:
    void _doUpdate(float progress) override;
    void _initializeLabel(LabelPtr const& label) override;
    void _start() override {}
    void _stop() override;
    void _clearLabelValues() override { _initialValues.clear(); }

private:
    float _pixelHeight;
    std::vector<LabelInitialData> _initialValues;
};

// Key frames played one per run, each from the values the labels have when
// it begins (so translations add up). Kind supplies Frame, the per-label
// Values, and how to read, blend and restore them.
template <class Kind>
class KeyFrameLabelAnimator : public PointLabelAnimatorBase {
public:
    using Frame = typename Kind::Frame;
    using Values = typename Kind::Values;
    using Datas = KeyFrameAnimationDatas<Frame>;

    KeyFrameLabelAnimator(IAppEngine* engine, view::IRenderView* view, Datas const& datas);

    Datas const& getData() const { return _data; }
    Frame const& getCurrentFrame() const { return _current; }

protected:
    void _doUpdate(float progress) override;
    void _initializeLabel(LabelPtr const& label) override;
    void _start() override;
    void _stop() override;
    void _clearLabelValues() override;
    void _changeInterpolationDataAtRepeat(Interpolator* interpolator, std::int32_t repeatIndex) override;

private:
    static Interpolator::Option _OptionOf(Frame const& frame);

    Datas _data;
    Frame _current{};
    std::vector<Values> _initialValues;
    std::vector<Values> _startValues;
};

struct AlphaKind {
    using Frame = AlphaAnimationData;
    struct Values {
        float alpha = 1.0f;
    };
};
struct ScaleKind {
    using Frame = ScaleAnimationData;
    struct Values {
        math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
    };
};
struct ScaleAlphaKind {
    using Frame = ScaleAlphaAnimationData;
    struct Values {
        math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
        float alpha = 1.0f;
    };
};
struct TransformKind {
    using Frame = TransformAnimationData;
    struct Values {
        math::algebra::Vector3T<double, double> position;
        math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
        float orientation = 0.0f;
        float alpha = 1.0f;
    };
};

class AlphaAnimator : public KeyFrameLabelAnimator<AlphaKind> {
public:
    using LabelInitialData = AlphaKind::Values;
    using KeyFrameLabelAnimator::KeyFrameLabelAnimator;
};

class ScaleAnimator : public KeyFrameLabelAnimator<ScaleKind> {
public:
    using LabelInitialData = ScaleKind::Values;
    using KeyFrameLabelAnimator::KeyFrameLabelAnimator;
};

class ScaleAlphaAnimator : public KeyFrameLabelAnimator<ScaleAlphaKind> {
public:
    using LabelInitialData = ScaleAlphaKind::Values;
    using KeyFrameLabelAnimator::KeyFrameLabelAnimator;
};

// Screen translation, scale, rotation (the short way round) and alpha
// together.
class TransformAnimator : public KeyFrameLabelAnimator<TransformKind> {
public:
    using LabelInitialData = TransformKind::Values;
    using KeyFrameLabelAnimator::KeyFrameLabelAnimator;
};

extern template class KeyFrameLabelAnimator<AlphaKind>;
extern template class KeyFrameLabelAnimator<ScaleKind>;
extern template class KeyFrameLabelAnimator<ScaleAlphaKind>;
extern template class KeyFrameLabelAnimator<TransformKind>;

// The label manager's stand-in for ids it does not hold: it holds labels
// and changes nothing.
class NullLabelAnimator : public PointLabelAnimatorBase {
public:
    NullLabelAnimator(IAppEngine* engine, view::IRenderView* view);

protected:
    void _doUpdate(float) override {}
    void _initializeLabel(LabelPtr const&) override {}
    void _start() override {}
    void _stop() override {}
    void _clearLabelValues() override {}
};

}  // namespace varmo::app::api::label::animation
