#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncComponentInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/animation/PointLabelMovers.h"
#include "varmo/app/api/label/component/IPointLabelComponents.h"

namespace varmo::physics::label {
class ILabel;
namespace policy {
class ILabelPolicy;
}
}  // namespace varmo::physics::label
namespace varmo::base::command {
class ICommand;
}

namespace varmo::app::api::label {

class API_Badge;
class IInternalGroup;

// The engine-side object behind one host POI. Its own state (position,
// orientation, scale, alpha, offset, score, clickability, visibility, badges)
// outlives every rebuild of its render components and is applied again to
// each new drawn label when it is bound.
class API_PointLabel : public ApiObjectBase<IApiObject>, public IPointLabel {
public:
    using Components = component::IPointLabelComponents;

    API_PointLabel(IAppEngine* engine, view::IRenderView* view, IInternalGroup* group,
                   InternalPointLabelData const& data);
    ~API_PointLabel() override;

    // ILodPointLabel
    void show() override;
    void hide() override;
    bool isShow() const override { return _shown; }
    void changeStyle(std::shared_ptr<style::IPointLabelStyle> const& style, bool enableTransition) override;
    void changeTextAndStyle(PointTextData const& texts, std::shared_ptr<style::IPointLabelStyle> const& style,
                            bool enableTransition) override;
    PointLabelData const& getLabelData() const override { return _data; }
    std::string const& getId() const override { return _data.id; }
    void setScore(std::int64_t score) override;
    std::int64_t getScore() const override { return _data.rank; }
    void setClickable(bool clickable) override;
    bool getClickable() const override { return _data.clickable; }
    std::shared_ptr<IBadge> addBadge(BadgeData const& badge) override;
    void removeBadge(std::string const& id) override;
    void clearAllBadges() override;
    std::shared_ptr<IBadge> getBadge(std::string const& id) override;
    void showStyleBadge(std::string const& id) override;
    void hideStyleBadge(std::string const& id) override;
    void showAllStyleBadge() override;
    void hideAllStyleBadge() override;

    // IPointLabel
    void moveOnPath(animation::PathData const& path) override;
    void moveAndRotateOnPath(animation::PathData const& path) override;
    void moveTo(Vector3 const& position, std::uint32_t duration) override;
    void rotateTo(float angle, std::uint32_t duration) override;
    void scaleTo(Vector2 const& scale, std::uint32_t duration) override;
    void addPositionShareLabel(std::shared_ptr<IPointLabel> const& label) override;
    void removePositionShareLabel(std::string const& id) override;
    void addTransformShareLabel(std::shared_ptr<IPointLabel> const& label) override;
    void removeTransformShareLabel(std::string const& id) override;
    void addTransformShareShape(std::shared_ptr<shape::IShape> const& shape) override;
    void removeTransformShareShape(std::string const& id) override;
    void setPosition(Vector3 const& position) override;
    Vector3 const& getPosition() const override { return _data.position; }
    void setOrientation(float angle) override;
    float getOrientation() const override { return _orientation; }
    void setScale(Vector2 const& scale) override;
    Vector2 const& getScale() const override { return _scale; }
    void setPixelOffset(Vector2 const& offset) override;
    Vector2 getPixelOffset() const override { return _pixelOffset; }
    void setAlpha(float alpha) override;
    float getAlpha() const override { return _alpha; }
    std::string const& getGroupId() const override;

    // Hands the drawn label to `policy` when shown, enabled and at or above
    // the look's minimum level.
    void extractLabel(physics::label::policy::ILabelPolicy* policy, std::int32_t level);
    // The label extractLabel would hand over at `level`, or null.
    physics::label::ILabel* handOverLabel(std::int32_t level);

    // The movers' entry points: they change the label without stopping any
    // mover; position and orientation reach the followers.
    void setPositionFromAnimator(Vector3 const& position);
    void setOrientationFromAnimator(float const& angle);
    void setScaleFromAnimator(Vector2 const& scale);

    std::shared_ptr<Components> const& getComponents() const { return _components; }

    // The badge answered for an id the label does not hold: initialised,
    // never enabled.
    static std::shared_ptr<API_Badge> GetNullBadge(IAppEngine* engine, view::IRenderView* view);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    using CommandPtr = std::shared_ptr<base::command::ICommand>;

    std::shared_ptr<Components> _createLabelComponents(InternalPointLabelData const& data) const;
    void _bindComponents();
    void _rebuild(InternalPointLabelData const& data, bool enableTransition, bool newText,
                  std::string const& taskName);
    // At once on the bound components, or queued for the generation being
    // built when a rebuild is outstanding.
    void _styleBadgeRequest(std::function<void(Components&)> const& call);
    void _needDrawing() const;
    geometry::label::IPointLabel* _drawn() const;
    physics::label::policy::ILabelPolicy* _policy() const;
    void _forwardPosition(Vector3 const& position);
    void _forwardOrientation(float angle);

    // What follows this label's moves; made when the first follower comes,
    // as few labels have any.
    struct Followers {
        std::map<std::string, std::shared_ptr<IPointLabel>> positionShareLabels;
        std::map<std::string, std::shared_ptr<IPointLabel>> transformShareLabels;
        std::map<std::string, std::shared_ptr<shape::IShape>> transformShareShapes;
    };
    Followers& _followersToAdd();
    std::unique_ptr<Followers> _followers;
    InternalPointLabelData _data;
    float _orientation = 0.0f;
    float _alpha = 1.0f;
    Vector2 _scale{1.0f, 1.0f};
    // Most POIs never move nor change their style, and five movers and the
    // initializer of rebuilt parts weighed more than the rest of a POI: each
    // is made when first asked for, and brought to where the label's own
    // steps (initialize, enable, disable) left it.
    template <class Part>
    class OnDemand {
    public:
        Part& get(API_PointLabel* label) {
            if (!_part) {
                _part = label->_makePart<Part>();
                if (label->_partsInitialized) {
                    _part->initialize();
                }
                if (label->_partsEnabled) {
                    _part->enable();
                }
            }
            return *_part;
        }
        // Null while never asked for.
        Part const* find() const { return _part.get(); }
        void initialize() {
            if (_part) {
                _part->initialize();
            }
        }
        void enable() {
            if (_part) {
                _part->enable();
            }
        }
        void disable() {
            if (_part) {
                _part->disable();
            }
        }
        void stop() {
            if (_part) {
                _part->stop();
            }
        }
        void release() {
            if (_part) {
                _part->release();
            }
        }

    private:
        std::unique_ptr<Part> _part;
    };

    template <class Part>
    std::unique_ptr<Part> _makePart() {
        if constexpr (std::is_same_v<Part, AsyncComponentInitializer<Components>>) {
            return std::make_unique<Part>(_partEngine, _partView, _data.id);
        } else {
            return std::make_unique<Part>(_partEngine, _partView, this);
        }
    }

    // The movers, in the order the label's steps take them.
    template <class Call>
    void _forEachMover(Call const& call) {
        call(_labelMoveAt);
        call(_labelRotateAt);
        call(_labelScaleAt);
        call(_labelMoveOnPath);
        call(_labelMoveAndRotateOnPath);
    }

    // What the parts made on demand are made with, kept past release as they
    // were, and the steps a part made later is brought to.
    IAppEngine* _partEngine;
    view::IRenderView* _partView;
    bool _partsInitialized = false;
    bool _partsEnabled = false;
    OnDemand<animation::PointLabelMoveAt> _labelMoveAt;
    OnDemand<animation::PointLabelMoveOnPath> _labelMoveOnPath;
    OnDemand<animation::PointLabelMoveAndRotateOnPath> _labelMoveAndRotateOnPath;
    OnDemand<animation::PointLabelRotateAt> _labelRotateAt;
    OnDemand<animation::PointLabelScaleAt> _labelScaleAt;
    std::shared_ptr<Components> _components;
    // Both tables are made when their first entry comes: most labels never
    // have a badge of their own nor a badge request waiting.
    std::unique_ptr<std::map<std::string, std::shared_ptr<API_Badge>>> _badges;
    // By generation, so that older queues come first.
    std::unique_ptr<std::map<std::int32_t, std::vector<CommandPtr>>> _styleBadgeCommands;
    IInternalGroup* _group;
    OnDemand<AsyncComponentInitializer<Components>> _componentInitializer;
    Vector2 _pixelOffset{0.0f, 0.0f};
    std::int32_t _componentGeneration = 0;
    // The newest rebuild whose parts are bound.
    std::int32_t _boundGeneration = 0;
    bool _shown = false;
    bool _scaleSet = false;
    bool _alphaSet = false;
    // Set while this label forwards: a share cycle leads back here and stops.
    bool _forwarding = false;

    static std::shared_ptr<API_Badge> _NullBadge;
};

}  // namespace varmo::app::api::label
