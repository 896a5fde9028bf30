/*
 * Keeps the values the host gives a point label and applies them to the label that its components
 * draw. Most setters record the value first and touch the drawn label only while this object is
 * enabled; _bindComponents applies the recorded values again on each enable, so nothing set
 * earlier is lost. A style or text change prepares new components through the initializer and
 * swaps them in with a disable and an enable, while generation numbers stop a late result from
 * replacing a newer one. Positions and angles can be passed on to follower labels and shapes, and
 * the badges are attached again to whatever label is drawn.
 */
#include "varmo/app/api/label/API_PointLabel.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/base/command/Command.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"

namespace varmo::app::api::label {

namespace {

math::algebra::QuaternionT<float, float> IconRotation(float angle) {
    return math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, angle).toQuaternion();
}

// The host's alpha on both parts and as the record's target, which the
// entrance transitions raise a part to: it holds through the entrance a
// restyle or a show plays.
void ApplyHostAlpha(geometry::label::IPointLabel& drawn, float alpha) {
    drawn.getIcon().setAlpha(alpha);
    drawn.getText().setAlpha(alpha);
    // The record is copied and written back only when its alpha differs, which spares that work
    // when the same value is applied again at the next enable.
    if (drawn.getData().alpha != alpha) {
        auto data = drawn.getData();
        data.alpha = alpha;
        drawn.setData(data);
    }
}

// Copies first: a follower may change the table while it is called.
template <class Table, class Call>
void ForEachFollower(Table const& table, Call const& call) {
    // A follower removed during the pass still gets this call, and one added during it does not.
    auto const followers = table;
    for (auto const& [id, follower] : followers) {
        call(*follower);
    }
}

}  // namespace

// Shared by all labels and returned by getBadge for an unknown id, so callers need no null check.
// GetNullBadge gives it no label and does not enable it, so showing or hiding it changes its flag
// and no icon.
std::shared_ptr<API_Badge> API_PointLabel::_NullBadge;

API_PointLabel::API_PointLabel(IAppEngine* engine, view::IRenderView* view, IInternalGroup* group,
                               InternalPointLabelData const& data)
    : ApiObjectBase<IApiObject>(engine, view, data.id),
      _data(data),
      _partEngine(engine),
      _partView(view),
      _group(group) {}

// The movers and the initializer are members: whatever they registered or
// posted must go before they do, even when the owner never released.
API_PointLabel::~API_PointLabel() {
    _labelMoveAt.release();
    _labelMoveOnPath.release();
    _labelMoveAndRotateOnPath.release();
    _labelRotateAt.release();
    _labelScaleAt.release();
    _componentInitializer.release();
}

// Null before initialisation, and also when the components have no label to draw, so the callers
// test the result before using it.
geometry::label::IPointLabel* API_PointLabel::_drawn() const {
    return _components ? _components->getLabel().get() : nullptr;
}

physics::label::policy::ILabelPolicy* API_PointLabel::_policy() const {
    return _group != nullptr ? _group->getInternalPolicy() : nullptr;
}

void API_PointLabel::_needDrawing() const { RedrawLabels(_engine, _renderView); }

void API_PointLabel::show() {
    if (_shown) {
        return;
    }
    _shown = true;
    // Nothing is handed to the policy here. With _shown set, handOverLabel returns the label the
    // next time it is asked, and the label then begins with its first entrance.
    if (isEnable() && _components) {
        _components->setFirstEntrance();
        _needDrawing();
    }
}

void API_PointLabel::hide() {
    if (!_shown) {
        return;
    }
    _shown = false;
    if (isEnable() && _components) {
        // With _shown already false handOverLabel gives nothing more, so the policy is told
        // separately that this label is leaving.
        auto const& label = _components->getDrawableLabel();
        if (auto* const policy = _policy(); policy != nullptr && label) {
            policy->addExitLabel(label.get());
        }
        _needDrawing();
    }
}

void API_PointLabel::extractLabel(physics::label::policy::ILabelPolicy* policy, std::int32_t level) {
    if (policy != nullptr && handOverLabel(level) != nullptr) {
        // A non-null result from handOverLabel proves that the components exist. The policy gets
        // the shared pointer here, where handOverLabel returns a plain one.
        policy->addLabel(_components->getDrawableLabel());
    }
}

physics::label::ILabel* API_PointLabel::handOverLabel(std::int32_t level) {
    // The lowest level is inclusive: with a minimum of 12, level 11 gets null and level 12 gets
    // the label.
    if (!_shown || !isEnable() || !_components || _components->getMinLevel() > level) {
        return nullptr;
    }
    return _components->getDrawableLabel().get();
}

void API_PointLabel::setScore(std::int64_t score) {
    _data.rank = score;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->setScore(score);
        _needDrawing();
    }
}

void API_PointLabel::setClickable(bool clickable) {
    _data.clickable = clickable;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->setClickable(clickable);
        // Placement registers what may be tapped.
        _needDrawing();
    }
}

void API_PointLabel::setPixelOffset(Vector2 const& offset) {
    _pixelOffset = offset;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->setPixelOffset(offset);
        _needDrawing();
    }
}

void API_PointLabel::setAlpha(float alpha) {
    _alpha = alpha;
    // Marks the alpha as the host's own. Without the flag _bindComponents leaves the alpha of a
    // new drawn label as its components made it.
    _alphaSet = true;
    if (isEnable() && _drawn() != nullptr) {
        ApplyHostAlpha(*_drawn(), alpha);
        _needDrawing();
    }
}

std::string const& API_PointLabel::getGroupId() const {
    // Static because the function returns a reference, which has to stay valid when there is no
    // policy to take a name from.
    static std::string const kNone;
    auto* const policy = _policy();
    return policy != nullptr ? policy->getPolicyData().name : kNone;
}

void API_PointLabel::setPosition(Vector3 const& position) {
    // _forwarding is set while this label calls its followers. If two labels follow each other,
    // the first moves the second, and the second's call back ends here instead of going round
    // without end.
    if (_forwarding) {
        return;
    }
    // A position from the host ends the running moves, which would otherwise go on writing over
    // it. The shared work is in setPositionFromAnimator, which stops nothing, so a mover can call
    // it without ending itself.
    _labelMoveAt.stop();
    _labelMoveOnPath.stop();
    _labelMoveAndRotateOnPath.stop();
    setPositionFromAnimator(position);
}

void API_PointLabel::setPositionFromAnimator(Vector3 const& position) {
    if (_forwarding) {
        return;
    }
    _data.position = position;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->setPosition({position.x, position.y});
        _drawn()->setHeight(static_cast<float>(position.z));
        _needDrawing();
    }
    // Followers are told even while this label is disabled or has nothing drawn.
    _forwardPosition(position);
}

void API_PointLabel::_forwardPosition(Vector3 const& position) {
    if (!_followers) {
        return;
    }
    _forwarding = true;
    // A follower's call may release this label, and its followers with it.
    if (_followers) {
        ForEachFollower(_followers->transformShareLabels,
                        [&](IPointLabel& follower) { follower.setPosition(position); });
    }
    // The table is looked up again before each pass, because _doRelease resets it and may have run
    // inside the previous one.
    if (_followers) {
        ForEachFollower(_followers->positionShareLabels,
                        [&](IPointLabel& follower) { follower.setPosition(position); });
    }
    if (_followers) {
        ForEachFollower(_followers->transformShareShapes,
                        [&](shape::IShape& follower) { follower.setPosition(position); });
    }
    _forwarding = false;
}

void API_PointLabel::setOrientation(float angle) {
    if (_forwarding) {
        return;
    }
    // Stops the two movers that drive the angle; moveTo and moveOnPath animations carry on.
    _labelRotateAt.stop();
    _labelMoveAndRotateOnPath.stop();
    _orientation = angle;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->getIcon().getTransform().setRotation(IconRotation(angle));
        _needDrawing();
    }
}

void API_PointLabel::setOrientationFromAnimator(float const& angle) {
    if (_forwarding) {
        return;
    }
    _orientation = angle;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->getIcon().getTransform().setRotation(IconRotation(angle));
        _needDrawing();
    }
    _forwardOrientation(angle);
}

void API_PointLabel::_forwardOrientation(float angle) {
    if (!_followers) {
        return;
    }
    _forwarding = true;
    ForEachFollower(_followers->transformShareLabels, [&](IPointLabel& follower) { follower.setOrientation(angle); });
    // Labels take the plain angle and shapes a double precision quaternion, so that is built once
    // for all shapes and only when there are some.
    if (_followers && !_followers->transformShareShapes.empty()) {
        auto const turn = math::algebra::EulerAngleT<double, double>(0.0, 0.0, angle).toQuaternion();
        ForEachFollower(_followers->transformShareShapes,
                        [&](shape::IShape& follower) { follower.setOrientation(turn); });
    }
    _forwarding = false;
}

void API_PointLabel::setScale(Vector2 const& scale) {
    _labelScaleAt.stop();
    setScaleFromAnimator(scale);
}

void API_PointLabel::setScaleFromAnimator(Vector2 const& scale) {
    _scale = scale;
    // As with the alpha, tells a scale given from outside from the default, so that a new drawn
    // label keeps its own scale until one is set.
    _scaleSet = true;
    if (isEnable() && _drawn() != nullptr) {
        _drawn()->getIcon().getTransform().setScale(scale);
        _needDrawing();
    }
}

void API_PointLabel::moveTo(Vector3 const& position, std::uint32_t duration) {
    // One mover at a time may write the position, so the other two stop before this one starts.
    // moveOnPath and moveAndRotateOnPath do the same for theirs.
    _labelMoveOnPath.stop();
    _labelMoveAndRotateOnPath.stop();
    _labelMoveAt.get(this).moveAt(position, duration);
}

void API_PointLabel::moveOnPath(animation::PathData const& path) {
    _labelMoveAndRotateOnPath.stop();
    _labelMoveAt.stop();
    _labelMoveOnPath.get(this).moveOnPath(path);
}

void API_PointLabel::moveAndRotateOnPath(animation::PathData const& path) {
    _labelMoveOnPath.stop();
    _labelMoveAt.stop();
    // This path drives the angle as well as the position, so a running rotation has to stop too.
    _labelRotateAt.stop();
    _labelMoveAndRotateOnPath.get(this).moveOnPath(path);
}

void API_PointLabel::rotateTo(float angle, std::uint32_t duration) {
    _labelMoveAndRotateOnPath.stop();
    _labelRotateAt.get(this).rotateAt(angle, duration);
}

void API_PointLabel::scaleTo(Vector2 const& scale, std::uint32_t duration) {
    _labelScaleAt.get(this).scaleAt(scale, duration);
}

API_PointLabel::Followers& API_PointLabel::_followersToAdd() {
    // Made on the first add. A label without followers keeps a null pointer, and the forwarding
    // methods return at once.
    if (!_followers) {
        _followers = std::make_unique<Followers>();
    }
    return *_followers;
}

void API_PointLabel::addPositionShareLabel(std::shared_ptr<IPointLabel> const& label) {
    if (label) {
        // Keyed by id: a second label with the same id takes the place of the first.
        _followersToAdd().positionShareLabels[label->getId()] = label;
    }
}

void API_PointLabel::removePositionShareLabel(std::string const& id) {
    if (_followers) {
        _followers->positionShareLabels.erase(id);
    }
}

void API_PointLabel::addTransformShareLabel(std::shared_ptr<IPointLabel> const& label) {
    if (label) {
        _followersToAdd().transformShareLabels[label->getId()] = label;
    }
}

void API_PointLabel::removeTransformShareLabel(std::string const& id) {
    if (_followers) {
        _followers->transformShareLabels.erase(id);
    }
}

void API_PointLabel::addTransformShareShape(std::shared_ptr<shape::IShape> const& shape) {
    if (shape) {
        _followersToAdd().transformShareShapes[shape->getId()] = shape;
    }
}

void API_PointLabel::removeTransformShareShape(std::string const& id) {
    if (_followers) {
        _followers->transformShareShapes.erase(id);
    }
}

std::shared_ptr<IBadge> API_PointLabel::addBadge(BadgeData const& badge) {
    // The one the table holds: a second badge of the id would be shown by the
    // caller with nothing to ever take it off the icon.
    if (!_badges) {
        _badges = std::make_unique<std::map<std::string, std::shared_ptr<API_Badge>>>();
    }
    if (auto const held = _badges->find(badge.id); held != _badges->end()) {
        // The new data is ignored here; the held badge keeps its own image, offset and shown
        // state.
        return held->second;
    }
    auto made = std::make_shared<API_Badge>(_engine, _renderView, badge, BadgeDynamicTextData{});
    made->initialize();
    _badges->emplace(badge.id, made);
    // A badge added while nothing is drawn waits in the table until _bindComponents attaches it.
    // Either way it starts hidden, and the caller has to show it.
    if (isEnable() && _drawn() != nullptr) {
        made->setLabel(_drawn());
        made->enable();
    }
    return made;
}

void API_PointLabel::removeBadge(std::string const& id) {
    if (!_badges) {
        return;
    }
    auto const found = _badges->find(id);
    if (found == _badges->end()) {
        return;
    }
    // Released explicitly, since the caller may still hold the pointer from addBadge and erasing
    // the entry would not end the badge.
    found->second->release();
    _badges->erase(found);
}

void API_PointLabel::clearAllBadges() {
    if (!_badges) {
        return;
    }
    for (auto const& [id, badge] : *_badges) {
        badge->release();
    }
    _badges->clear();
}

std::shared_ptr<IBadge> API_PointLabel::getBadge(std::string const& id) {
    if (_badges) {
        if (auto const found = _badges->find(id); found != _badges->end()) {
            return found->second;
        }
    }
    return GetNullBadge(_engine, _renderView);
}

std::shared_ptr<API_Badge> API_PointLabel::GetNullBadge(IAppEngine* engine, view::IRenderView* view) {
    if (!_NullBadge) {
        _NullBadge = std::make_shared<API_Badge>(engine, view, BadgeData{}, BadgeDynamicTextData{});
        _NullBadge->initialize();
    }
    return _NullBadge;
}

void API_PointLabel::_styleBadgeRequest(std::function<void(Components&)> const& call) {
    auto const* const rebuilds = _componentInitializer.find();
    // Runs at once only when components are bound and no rebuild is waiting. Otherwise the request
    // is kept for the newest generation: after a style change has raised the number to 3, a
    // showStyleBadge call is stored under 3 and runs on the components bound for 3, not on those
    // about to be replaced.
    bool const now =
        isEnable() && _components &&
        (rebuilds == nullptr || (rebuilds->getPendingTable().empty() && !rebuilds->hasDeferredRequest()));
    if (now) {
        call(*_components);
        return;
    }
    // Runs on whatever components are bound when this generation binds.
    if (!_styleBadgeCommands) {
        _styleBadgeCommands = std::make_unique<std::map<std::int32_t, std::vector<CommandPtr>>>();
    }
    (*_styleBadgeCommands)[_componentGeneration].push_back(base::command::MakeCommand([this, call] {
        if (_components) {
            call(*_components);
        }
    }));
}

void API_PointLabel::showStyleBadge(std::string const& id) {
    _styleBadgeRequest([id](Components& components) { components.showBadge(id); });
}
void API_PointLabel::hideStyleBadge(std::string const& id) {
    _styleBadgeRequest([id](Components& components) { components.hideBadge(id); });
}
void API_PointLabel::showAllStyleBadge() {
    _styleBadgeRequest([](Components& components) { components.showAllBadge(); });
}
void API_PointLabel::hideAllStyleBadge() {
    _styleBadgeRequest([](Components& components) { components.hideAllBadge(); });
}

std::shared_ptr<API_PointLabel::Components> API_PointLabel::_createLabelComponents(
    InternalPointLabelData const& data) const {
    auto const* const style = data.style ? data.style->getStyle() : nullptr;
    // The conditional makes a temporary vector, which the reference keeps alive to the end of the
    // function. Without a style it is empty, and the test below stops before front().
    auto const& entries = data.style ? data.style->getDatas().datas : std::vector<style::PointLabelStyleData>{};
    // A single entry at level 0 can use one set of components for all levels. One entry at level
    // 10, several entries or no style at all go to the per-level kind.
    if (style != nullptr && style->getCount() == 1 && !entries.empty() && entries.front().level == 0) {
        return std::make_shared<component::PointLabelComponents>(_engine, _renderView, data);
    }
    return std::make_shared<component::PerLevelPointLabelComponents>(_engine, _renderView, _group, data);
}

void API_PointLabel::changeStyle(std::shared_ptr<style::IPointLabelStyle> const& style, bool enableTransition) {
    // Changes go into a copy, so _data goes on describing what is drawn until the new components
    // are bound.
    auto copy = _data;
    copy.style = style;
    _rebuild(copy, enableTransition, false, "Change a point label style");
}

void API_PointLabel::changeTextAndStyle(PointTextData const& texts,
                                        std::shared_ptr<style::IPointLabelStyle> const& style,
                                        bool enableTransition) {
    auto copy = _data;
    copy.style = style;
    copy.texts = texts;
    _rebuild(copy, enableTransition, true, "Change a point label text");
}

void API_PointLabel::_rebuild(InternalPointLabelData const& data, bool enableTransition, bool newText,
                              std::string const& taskName) {
    auto const components = _createLabelComponents(data);
    // Numbers are given in the order of the requests, not of completion. The completion below does
    // the whole swap, so the old label stays drawn until it runs.
    std::int32_t const generation = ++_componentGeneration;
    auto const style = data.style;
    auto const texts = data.texts;
    auto const completion = std::make_shared<std::function<void()>>(
        [this, components, generation, style, texts, newText, enableTransition] {
            // The worker may finish rebuilds out of order: one older than
            // what is bound would bring back a style or text the host has
            // since replaced. Its parts are dropped (the newer binding has
            // already run the badge requests made while it was the newest).
            if (generation < _boundGeneration) {
                components->release();
                return;
            }
            _boundGeneration = generation;
            // Disabled while _components still names the old set, so that _doDisable takes the
            // badges off the old icon before the new set comes in.
            if (isEnable()) {
                disable();
            }
            if (_components) {
                // Has to come before the release, since it reads from the old components.
                components->inheritProperties(*_components);
                _components->release();
            }
            _components = components;
            // The record says what is drawn: the camera sizes a POI from it.
            _data.style = style;
            if (newText) {
                _data.texts = texts;
            }
            // enable() reaches _bindComponents, which runs the badge requests queued up to
            // _componentGeneration. The counter is lowered to this rebuild's number for that call:
            // with 5 being bound and 6 still pending, requests stored under 6 stay queued. It is
            // then restored so that the next rebuild becomes 7 and no number is used twice.
            std::int32_t const current = _componentGeneration;
            _componentGeneration = generation;
            enable();
            _componentGeneration = current;
            // The enable may have left nothing to draw. A drawn label gets an entrance in any
            // case, which is skipped straight away when no transition was asked for.
            if (auto* const drawn = _drawn()) {
                drawn->setEntrance(true);
                drawn->setCompetitionWeight(1.0f);
                if (!enableTransition) {
                    drawn->skipEntrance();
                }
            }
        });
    _componentInitializer.get(this).initializeComponent(components, completion, taskName);
}

void API_PointLabel::_bindComponents() {
    // Comes first, because the drawn label is looked up only after the components are enabled.
    _components->enable();
    auto* const drawn = _drawn();
    if (drawn == nullptr) {
        // With nothing to draw the label disables itself. _doEnable checks for this when the call
        // returns and leaves the movers and the initializer off.
        if (isEnable()) {
            disable();
        }
        return;
    }
    drawn->setPosition({_data.position.x, _data.position.y});
    drawn->setHeight(static_cast<float>(_data.position.z));
    // Every value the host set applies to the new drawn label, whenever it
    // was set.
    if (_scaleSet) {
        drawn->getIcon().getTransform().setScale(_scale);
    }
    if (_alphaSet) {
        ApplyHostAlpha(*drawn, _alpha);
    }
    drawn->setScore(_data.rank);
    drawn->setClickable(_data.clickable);
    drawn->getIcon().getTransform().setRotation(IconRotation(_orientation));
    drawn->setPixelOffset(_pixelOffset);
    if (_badges) {
        for (auto const& [id, badge] : *_badges) {
            // The drawn label may be a new one after a rebuild, and enabling a shown badge adds it
            // to the icon straight away, so the label is set first.
            badge->setLabel(drawn);
            badge->enable();
        }
    }
    if (_styleBadgeCommands) {
        // Requests queued for this generation and for older ones a newer
        // rebuild overtook, in the order they were made.
        auto& queues = *_styleBadgeCommands;
        // upper_bound finds the first key past the current generation. With keys 3, 4 and 6 and
        // generation 5 it stops at 6, so the requests of 3 and 4 run and those of 6 wait.
        auto const due = queues.upper_bound(_componentGeneration);
        std::vector<CommandPtr> commands;
        for (auto queued = queues.begin(); queued != due; ++queued) {
            std::move(queued->second.begin(), queued->second.end(), std::back_inserter(commands));
        }
        // Taken out of the map before they run, so no request runs twice and one that queues
        // another does not change the map while it is being walked.
        queues.erase(queues.begin(), due);
        for (auto const& command : commands) {
            command->execute();
        }
    }
    if (_data.transform.type == 3 || _data.transform.type == 4) {
        drawn->getIcon().setDecal(true);
    }
    _needDrawing();
}

void API_PointLabel::_doInitialize() {
    _components = _createLabelComponents(_data);
    // The first components are initialised directly here; only later rebuilds go through the
    // initializer.
    _components->initialize();
    // Each logs its own failure; the others still run.
    _partsInitialized = true;
    _forEachMover([](auto& mover) { mover.initialize(); });
    _componentInitializer.initialize();
}

void API_PointLabel::_doEnable() {
    if (_components) {
        _bindComponents();
    }
    // _bindComponents may have disabled the label again because nothing is drawn.
    if (!isEnable()) {
        return;
    }
    _partsEnabled = true;
    _forEachMover([](auto& mover) { mover.enable(); });
    _componentInitializer.enable();
}

void API_PointLabel::_doDisable() {
    // The initializer and the movers stop before the components and badges they work on.
    _componentInitializer.disable();
    _partsEnabled = false;
    _forEachMover([](auto& mover) { mover.disable(); });
    if (_components) {
        _components->disable();
    }
    // The badges stay in the table for the next enable. Each takes itself off the icon through a
    // plain pointer to the drawn label, so that label has to outlive this loop.
    if (_badges) {
        for (auto const& [id, badge] : *_badges) {
            badge->disable();
        }
    }
}

void API_PointLabel::_doRelease() {
    _componentInitializer.release();
    _partsInitialized = false;
    _partsEnabled = false;
    _labelScaleAt.release();
    _labelMoveAt.release();
    _labelRotateAt.release();
    _labelMoveOnPath.release();
    _labelMoveAndRotateOnPath.release();
    // Badge requests still waiting for a rebuild are dropped, as no later binding will run them.
    _styleBadgeCommands.reset();
    // Cleared before the components are released, since the badges point into the drawn label
    // without owning it.
    clearAllBadges();
    if (_components) {
        _components->release();
    }
    // A release made from inside a follower's call ends here too, which is why the forwarding
    // methods test _followers again between passes.
    _followers.reset();
}

}  // namespace varmo::app::api::label
