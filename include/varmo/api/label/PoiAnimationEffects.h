#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/api/view/AnimationInterpolation.h"
#include "varmo/api/view/InfoWindowAnimationEffect.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VectorTypes.h"

namespace varmo::sdk {

/// What the label manager accepts when it makes a POI animator: a drop or a
/// key-frame effect. Effects are plain host data, read once when the
/// animator is made.
class PoiAnimationEffect {
public:
    virtual ~PoiAnimationEffect() = default;

    PoiAnimationEffect(PoiAnimationEffect const&) = delete;
    PoiAnimationEffect& operator=(PoiAnimationEffect const&) = delete;

    /// At the stop, the animator's POIs are hidden; false by default.
    ///@{
    virtual bool hideAtStop() const = 0;
    virtual void setHideAtStop(bool hide) = 0;
    ///@}
    /// At the stop, the animator's POIs leave their label layers; false by
    /// default.
    ///@{
    virtual bool removeAtStop() const = 0;
    virtual void setRemoveAtStop(bool remove) = 0;
    ///@}

protected:
    PoiAnimationEffect() = default;
};

/// Each POI drops into its place from a height above it; an information
/// window's animator plays it too (and ignores removeAtStop).
class DropAnimationEffect final : public PoiAnimationEffect, public InfoWindowAnimationEffect {
public:
    /// Screen points; fixed once made. One play without easing or length,
    /// no flag set. The height is not checked.
    static std::shared_ptr<DropAnimationEffect> create(float pixelHeight);

    /// The height each POI starts its fall from, in screen points above its
    /// place; the engine turns it into pixels at its screen scale.
    float pixelHeight() const { return pixelHeight_; }
    /// Length (milliseconds) and easing of one fall; 0 and Linear by
    /// default.
    ///@{
    AnimationInterpolation interpolation() const override { return interpolation_; }
    void setInterpolation(AnimationInterpolation interpolation) override { interpolation_ = interpolation; }
    ///@}
    /// Falls in a row; 1 by default; a count below 2 (0 too) plays once. A
    /// count past 2^31 - 1 (a negative one a host computed) is refused with
    /// a warning naming it as written, and the count stays.
    ///@{
    std::uint64_t playCount() const override { return playCount_; }
    void setPlayCount(std::uint64_t count) override {
        detail::setCount(playCount_, count, "setPlayCount", "play count");
    }
    ///@}
    /// As PoiAnimationEffect::hideAtStop.
    ///@{
    bool hideAtStop() const override { return hideAtStop_; }
    void setHideAtStop(bool hide) override { hideAtStop_ = hide; }
    ///@}
    /// As PoiAnimationEffect::removeAtStop.
    ///@{
    bool removeAtStop() const override { return removeAtStop_; }
    void setRemoveAtStop(bool remove) override { removeAtStop_ = remove; }
    ///@}

private:
    friend class detail::Creation<DropAnimationEffect>;
    explicit DropAnimationEffect(float pixelHeight) : pixelHeight_(pixelHeight) {}

    float pixelHeight_;
    AnimationInterpolation interpolation_{};
    std::uint64_t playCount_ = 1;
    bool hideAtStop_ = false;
    bool removeAtStop_ = false;
};

/// One step of a key-frame animation: how long it takes and its easing; the
/// kinds add where the step ends.
class AnimationKeyFrame {
public:
    virtual ~AnimationKeyFrame() = default;

    AnimationKeyFrame(AnimationKeyFrame const&) = delete;
    AnimationKeyFrame& operator=(AnimationKeyFrame const&) = delete;

    /// The step's length in milliseconds and its easing.
    ///@{
    AnimationInterpolation interpolation() const { return interpolation_; }
    void setInterpolation(AnimationInterpolation interpolation) { interpolation_ = interpolation; }
    ///@}

protected:
    /// For the kinds' factories.
    explicit AnimationKeyFrame(AnimationInterpolation interpolation) : interpolation_(interpolation) {}

private:
    AnimationInterpolation interpolation_;
};

/// A step that scales each POI's icon to a size.
class ScaleAnimationKeyFrame final : public AnimationKeyFrame {
public:
    /// A frame for a ScaleAnimationEffect; no value is checked.
    static std::shared_ptr<ScaleAnimationKeyFrame> create(Vector2 scale, AnimationInterpolation interpolation) {
        return detail::Creation<ScaleAnimationKeyFrame>::make(scale, interpolation);
    }

    /// The icon's horizontal and vertical factor at the step's end, 1 its
    /// own size; the label's text keeps its size.
    ///@{
    Vector2 scale() const { return scale_; }
    void setScale(Vector2 scale) { scale_ = scale; }
    ///@}

private:
    friend class detail::Creation<ScaleAnimationKeyFrame>;
    ScaleAnimationKeyFrame(Vector2 scale, AnimationInterpolation interpolation)
        : AnimationKeyFrame(interpolation), scale_(scale) {}

    Vector2 scale_;
};

/// A step that fades each POI to an opacity.
class AlphaAnimationKeyFrame final : public AnimationKeyFrame {
public:
    /// A frame for an AlphaAnimationEffect; no value is checked.
    static std::shared_ptr<AlphaAnimationKeyFrame> create(float alpha, AnimationInterpolation interpolation) {
        return detail::Creation<AlphaAnimationKeyFrame>::make(alpha, interpolation);
    }

    /// The POI's opacity at the step's end: 0 transparent, 1 opaque.
    ///@{
    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    ///@}

private:
    friend class detail::Creation<AlphaAnimationKeyFrame>;
    AlphaAnimationKeyFrame(float alpha, AnimationInterpolation interpolation)
        : AnimationKeyFrame(interpolation), alpha_(alpha) {}

    float alpha_;
};

/// A step that scales each POI's icon and fades the POI together.
class ScaleAlphaAnimationKeyFrame final : public AnimationKeyFrame {
public:
    /// A frame for a ScaleAlphaAnimationEffect; no value is checked.
    static std::shared_ptr<ScaleAlphaAnimationKeyFrame> create(Vector2 scale, float alpha,
                                                               AnimationInterpolation interpolation) {
        return detail::Creation<ScaleAlphaAnimationKeyFrame>::make(scale, alpha, interpolation);
    }

    /// As ScaleAnimationKeyFrame::scale.
    ///@{
    Vector2 scale() const { return scale_; }
    void setScale(Vector2 scale) { scale_ = scale; }
    ///@}
    /// As AlphaAnimationKeyFrame::alpha.
    ///@{
    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    ///@}

private:
    friend class detail::Creation<ScaleAlphaAnimationKeyFrame>;
    ScaleAlphaAnimationKeyFrame(Vector2 scale, float alpha, AnimationInterpolation interpolation)
        : AnimationKeyFrame(interpolation), scale_(scale), alpha_(alpha) {}

    Vector2 scale_;
    float alpha_;
};

/// A step that moves, turns, scales and fades each POI at once.
class TransformAnimationKeyFrame final : public AnimationKeyFrame {
public:
    /// A frame for a TransformAnimationEffect; no value is checked.
    static std::shared_ptr<TransformAnimationKeyFrame> create(Vector2 translation, float rotation, Vector2 scale,
                                                              float alpha, AnimationInterpolation interpolation) {
        return detail::Creation<TransformAnimationKeyFrame>::make(translation, rotation, scale, alpha,
                                                                  interpolation);
    }

    /// The move over the step, in screen points from where the POI stood
    /// when the step began (x right, y down); the engine turns it into
    /// pixels at its screen scale.
    ///@{
    Vector2 translation() const { return translation_; }
    void setTranslation(Vector2 translation) { translation_ = translation; }
    ///@}
    /// The POI's own orientation at the step's end, in radians; it turns the
    /// short way round.
    ///@{
    float rotation() const { return rotation_; }
    void setRotation(float rotation) { rotation_ = rotation; }
    ///@}
    /// As ScaleAnimationKeyFrame::scale.
    ///@{
    Vector2 scale() const { return scale_; }
    void setScale(Vector2 scale) { scale_ = scale; }
    ///@}
    /// As AlphaAnimationKeyFrame::alpha.
    ///@{
    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    ///@}

private:
    friend class detail::Creation<TransformAnimationKeyFrame>;
    TransformAnimationKeyFrame(Vector2 translation, float rotation, Vector2 scale, float alpha,
                               AnimationInterpolation interpolation)
        : AnimationKeyFrame(interpolation), translation_(translation), rotation_(rotation), scale_(scale), alpha_(alpha) {}

    Vector2 translation_;
    float rotation_;
    Vector2 scale_;
    float alpha_;
};

/// Each POI steps through a list of key frames once, whatever a play count
/// says. The kinds below keep frames of one class each. The frames are the
/// host's shared objects and are read when the engine makes the animator (in
/// a later frame, after addPoiAnimator returns), not when the host adds them;
/// an empty list makes no engine animator (a warning in the log), though the
/// label manager still answers a PoiAnimator.
class KeyFrameAnimationEffect : public PoiAnimationEffect {
public:
    /// The frames of an effect, in playing order.
    using KeyFrames = std::vector<std::shared_ptr<AnimationKeyFrame>>;

    /// In order; the base holds none.
    virtual KeyFrames keyFrames() const { return {}; }

    /// As PoiAnimationEffect::hideAtStop.
    ///@{
    bool hideAtStop() const override { return hideAtStop_; }
    void setHideAtStop(bool hide) override { hideAtStop_ = hide; }
    ///@}
    /// As PoiAnimationEffect::removeAtStop.
    ///@{
    bool removeAtStop() const override { return removeAtStop_; }
    void setRemoveAtStop(bool remove) override { removeAtStop_ = remove; }
    ///@}
    /// At the stop, each POI gets back the values the frames change
    /// (position, orientation, scale, opacity) as they were when the POI was
    /// added to the animator; false by default.
    ///@{
    bool resetToInitialState() const { return resetToInitialState_; }
    void setResetToInitialState(bool reset) { resetToInitialState_ = reset; }
    ///@}

protected:
    KeyFrameAnimationEffect() = default;

private:
    bool hideAtStop_ = false;
    bool removeAtStop_ = false;
    bool resetToInitialState_ = false;
};

namespace detail {

/// A key-frame effect whose frames are all of one class. The frames are the
/// host's objects, shared, in the order added; nothing is checked.
template <class Frame>
class TypedKeyFrameEffect : public KeyFrameAnimationEffect {
public:
    void addKeyframe(std::shared_ptr<Frame> frame) { frames_.push_back(std::move(frame)); }
    std::vector<std::shared_ptr<Frame>> const& typedKeyFrames() const { return frames_; }
    KeyFrames keyFrames() const override { return KeyFrames(frames_.begin(), frames_.end()); }

private:
    std::vector<std::shared_ptr<Frame>> frames_;
};

}  // namespace detail

/// A key-frame effect that moves, turns, scales and fades its POIs, frames added with
/// addKeyframe.
class TransformAnimationEffect final : public detail::TypedKeyFrameEffect<TransformAnimationKeyFrame> {
public:
    /// An effect without frames or flags.
    static std::shared_ptr<TransformAnimationEffect> create() {
        return detail::Creation<TransformAnimationEffect>::make();
    }

private:
    friend class detail::Creation<TransformAnimationEffect>;
    TransformAnimationEffect() = default;
};

/// A key-frame effect that scales the icons of its POIs, frames added with
/// addKeyframe.
class ScaleAnimationEffect final : public detail::TypedKeyFrameEffect<ScaleAnimationKeyFrame> {
public:
    /// An effect without frames or flags.
    static std::shared_ptr<ScaleAnimationEffect> create() {
        return detail::Creation<ScaleAnimationEffect>::make();
    }

private:
    friend class detail::Creation<ScaleAnimationEffect>;
    ScaleAnimationEffect() = default;
};

/// A key-frame effect that fades its POIs, frames added with
/// addKeyframe.
class AlphaAnimationEffect final : public detail::TypedKeyFrameEffect<AlphaAnimationKeyFrame> {
public:
    /// An effect without frames or flags.
    static std::shared_ptr<AlphaAnimationEffect> create() {
        return detail::Creation<AlphaAnimationEffect>::make();
    }

private:
    friend class detail::Creation<AlphaAnimationEffect>;
    AlphaAnimationEffect() = default;
};

/// A key-frame effect that scales and fades its POIs, frames added with
/// addKeyframe.
class ScaleAlphaAnimationEffect final : public detail::TypedKeyFrameEffect<ScaleAlphaAnimationKeyFrame> {
public:
    /// An effect without frames or flags.
    static std::shared_ptr<ScaleAlphaAnimationEffect> create() {
        return detail::Creation<ScaleAlphaAnimationEffect>::make();
    }

private:
    friend class detail::Creation<ScaleAlphaAnimationEffect>;
    ScaleAlphaAnimationEffect() = default;
};

inline std::shared_ptr<DropAnimationEffect> DropAnimationEffect::create(float pixelHeight) {
    return detail::Creation<DropAnimationEffect>::make(pixelHeight);
}

}  // namespace varmo::sdk
