#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/api/shape/Shape.h"
#include "varmo/api/shape/WaveAnimationData.h"
#include "varmo/api/view/AnimationInterpolation.h"
#include "varmo/api/view/Animator.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/api/view/ValueChecks.h"

namespace varmo::sdk {

class MapPolygonShape;
class MapPolylineShape;
class PolygonShape;
class PolylineShape;
class ShapeAnimatorsProtocol;
class ViewBase;

/// What a shape animation plays: read once, when an animator is made from
/// it; later changes reach neither the animator nor the engine.
class ShapeAnimationEffect {
public:
    virtual ~ShapeAnimationEffect() = default;

    ShapeAnimationEffect(ShapeAnimationEffect const&) = delete;
    ShapeAnimationEffect& operator=(ShapeAnimationEffect const&) = delete;

    /// Duration (milliseconds) and easing of one play.
    ///@{
    virtual AnimationInterpolation interpolation() const = 0;
    virtual void setInterpolation(AnimationInterpolation interpolation) = 0;
    ///@}
    /// Whether the shapes are hidden when the animation stops.
    ///@{
    virtual bool hideAtStop() const = 0;
    virtual void setHideAtStop(bool hideAtStop) = 0;
    ///@}
    /// Plays before it stops by itself; the engine plays 0 as 1.
    ///@{
    virtual std::uint64_t playCount() const = 0;
    virtual void setPlayCount(std::uint64_t playCount) = 0;
    ///@}

protected:
    ShapeAnimationEffect() = default;
};

/// The circle wave: every shape pulses, its size and opacity running from
/// the start to the end values of the entry for the current zoom level. The
/// entries must be sorted by ascending level; levels below the first show
/// nothing. An effect still without entries when an animator is made from
/// it makes no engine animator (a warning in the log), though the owner
/// still answers a ShapeAnimator.
class WaveAnimationEffect final : public ShapeAnimationEffect {
public:
    /// No entries, play count 1, shapes left shown, interpolation (0, 0).
    static std::shared_ptr<WaveAnimationEffect> create();
    /// As create(), with these entries (the host's objects, shared).
    static std::shared_ptr<WaveAnimationEffect> create(std::vector<std::shared_ptr<WaveAnimationData>> datas);

    /// The per-level entries, in the order given.
    std::vector<std::shared_ptr<WaveAnimationData>> const& datas() const { return datas_; }
    /// Appends one entry made of the five values.
    void addAnimationData(float startAlpha, float endAlpha, float startRadius, float endRadius,
                          std::int64_t level);

    /// As ShapeAnimationEffect::interpolation: the length of one pulse.
    ///@{
    AnimationInterpolation interpolation() const override { return interpolation_; }
    void setInterpolation(AnimationInterpolation interpolation) override { interpolation_ = interpolation; }
    ///@}
    /// As ShapeAnimationEffect::hideAtStop; false by default.
    ///@{
    bool hideAtStop() const override { return hideAtStop_; }
    void setHideAtStop(bool hideAtStop) override { hideAtStop_ = hideAtStop; }
    ///@}
    /// As ShapeAnimationEffect::playCount; 1 by default. A count past
    /// 2^31 - 1 (a negative one a host computed) is refused with a warning
    /// naming it as written, and the count stays.
    ///@{
    std::uint64_t playCount() const override { return playCount_; }
    void setPlayCount(std::uint64_t playCount) override {
        detail::setCount(playCount_, playCount, "setPlayCount", "play count");
    }
    ///@}

private:
    friend class detail::Creation<WaveAnimationEffect>;
    explicit WaveAnimationEffect(std::vector<std::shared_ptr<WaveAnimationData>> datas);

    std::vector<std::shared_ptr<WaveAnimationData>> datas_;
    AnimationInterpolation interpolation_{};
    std::uint64_t playCount_ = 1;
    bool hideAtStop_ = false;
};

/// A host's handle on a wave animator of the shape manager (shapes of shape
/// layers, all four kinds) or of the dimming screen (its highlight polygons;
/// polyline adds do nothing). Each command is one message to the bridge of
/// its owner, looked up anew at every call; once its owner removed it, or
/// its view is gone, commands send nothing and isStart reads false. Shapes
/// go to the engine as they are and must already be in a layer of the same
/// view (or on the dimming screen). Stopping empties the engine's shape
/// list, so shapes are added again before the next start. Main thread only.
class ShapeAnimator final : public Animator, public std::enable_shared_from_this<ShapeAnimator> {
public:
    /// Made by the shape manager (`dimmed` false) or the dimming screen
    /// (`dimmed` true).
    static std::shared_ptr<ShapeAnimator> create(std::weak_ptr<ViewBase> view, std::string animatorID,
                                                 bool hideAtStop, bool dimmed);

    /// The ID the owner made it under.
    std::string const& animatorID() const override { return animatorID_; }
    /// Asks the engine: false right after start, until its next frame.
    bool isStart() const override;
    /// The engine ignores a start while running or without shapes, and then
    /// calls no stop callback for it.
    void start() override;
    /// Stops a running animation: the shapes are hidden when hideAtStop
    /// says so (else they keep the last pulse's size and opacity), the
    /// engine's shape list is emptied and the stop callback follows in a
    /// later frame. Nothing while it does not run.
    void stop() override;
    void setStopCallback(AnimatorStopCallback callback) override { callback_ = std::move(callback); }

    /// Whether the shapes are hidden when the animation stops: the effect's
    /// value at first, then the last one set here.
    bool hideAtStop() const { return hideAtStop_; }
    /// Stored, then sent when it changed.
    void setHideAtStop(bool hideAtStop);

    /// Hands shapes to the engine's animator, one message per call; the
    /// start shows them and they pulse until the stop. Ignored by the engine
    /// while the animation runs.
    ///@{
    void addMapPolygonShape(std::shared_ptr<MapPolygonShape> const& shape);
    void addMapPolygonShapes(ShapeList<MapPolygonShape> const& shapes);
    void addPolygonShape(std::shared_ptr<PolygonShape> const& shape);
    void addPolygonShapes(ShapeList<PolygonShape> const& shapes);
    ///@}
    /// As addMapPolygonShape; nothing on a dimming-screen animator.
    ///@{
    void addMapPolylineShape(std::shared_ptr<MapPolylineShape> const& shape);
    void addMapPolylineShapes(ShapeList<MapPolylineShape> const& shapes);
    void addPolylineShape(std::shared_ptr<PolylineShape> const& shape);
    void addPolylineShapes(ShapeList<PolylineShape> const& shapes);
    ///@}
    /// Empties the engine animator's shape list (ignored while it runs); the
    /// shapes stay in their layers.
    void clearAllShapes();

    // --- For the creating owner --------------------------------------------
    /// The view the messages are for, held weakly; null once it is gone or
    /// the owner removed the animator.
    ///@{
    std::shared_ptr<ViewBase> view() const { return view_.lock(); }
    void setView(std::weak_ptr<ViewBase> view) { view_ = std::move(view); }
    ///@}
    /// True for an animator of the dimming screen: its messages go to the
    /// dimming screen's bridge.
    ///@{
    bool dimmed() const { return dimmed_; }
    void setDimmed(bool dimmed) { dimmed_ = dimmed; }
    ///@}

private:
    friend class detail::Creation<ShapeAnimator>;
    ShapeAnimator(std::weak_ptr<ViewBase> view, std::string animatorID, bool hideAtStop, bool dimmed);

    /// Runs `send(bridge, viewName)` with the owner's bridge when the view
    /// lives and its engine interface answers it.
    template <class Send>
    void send(Send&& send) const;
    /// As send, with the vector shape bridge only: a dimming-screen animator
    /// has no polylines.
    template <class Send>
    void sendPolylines(Send&& send) const;

    std::weak_ptr<ViewBase> view_;
    std::string animatorID_;
    bool hideAtStop_;
    bool dimmed_;
    AnimatorStopCallback callback_;
};

namespace detail {

/// The animator table of the shape manager or the dimming screen, with the
/// rule both make animators by. An operation is given the owner's view (none
/// when gone) and bridge (none when absent) and sends only with both.
class ShapeAnimatorTable {
public:
    explicit ShapeAnimatorTable(bool dimmed) : dimmed_(dimmed) {}

    /// The animator under the ID whatever the effect; none for an effect that
    /// is not a wave; otherwise a new animator, stored, then announced.
    std::shared_ptr<ShapeAnimator> add(std::string const& animatorID,
                                       std::shared_ptr<ShapeAnimationEffect> const& effect,
                                       std::shared_ptr<ViewBase> const& view, ShapeAnimatorsProtocol* bridge);
    /// Sends, then clears the animator's view and forgets it; an unknown ID
    /// does nothing.
    void remove(std::string const& animatorID, std::shared_ptr<ViewBase> const& view,
                ShapeAnimatorsProtocol* bridge);
    /// Clears every animator's view, empties the table, then sends, also
    /// when it was empty.
    void clearAll(std::shared_ptr<ViewBase> const& view, ShapeAnimatorsProtocol* bridge);
    std::shared_ptr<ShapeAnimator> find(std::string const& animatorID) const;
    /// Forgets the animators without a message; they keep their views.
    void forget() { animators_.clear(); }

private:
    bool dimmed_;
    std::unordered_map<std::string, std::shared_ptr<ShapeAnimator>> animators_;
};

}  // namespace detail
}  // namespace varmo::sdk
