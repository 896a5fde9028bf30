/*
 * Builds host sprites and two-part information windows from builder records and wires their touch
 * events to one delegate. Initialization turns each record into a component tree, collecting the
 * clickable components during the build and the animated images in a walk afterwards. Both lists
 * hold bare pointers into the trees, so they are emptied together with the roots on release.
 * Turning clicks on or off runs the same two lists through one helper. The window also places its
 * two renderables itself, relying on the body being added before the tail.
 */
#include "varmo/app/api/gui/CustomSprite.h"

#include <utility>

#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui {

namespace {

using graphics::effect::EffectParameterType;

// The result may refer to the caller's own pointer, so it is used at once: each caller builds from
// it in the same expression.
builder::GuiComponentDataPtr const& recordOrNull(builder::GuiComponentDataPtr const& record, std::string const& gui,
                                                 char const* what) {
    if (record) {
        return record;
    }
    common::log2Warn(common::kTagCore, "gui %s has no %s record: built empty", gui.c_str(), what);
    return builder::GuiComponentData::GetNullData();
}

// The animated images among `root`'s descendants (the root included).
void collectAnimations(component::GuiComponentBase::ComponentPtr const& root,
                       std::vector<component::GuiComponentBase*>& found) {
    if (!root) {
        return;
    }
    if (dynamic_cast<component::AnimationBitmap*>(root.get()) != nullptr) {
        found.push_back(root.get());
    }
    // A match does not end the walk, so an animated image nested under another one is found too.
    for (auto const& child : root->getChildren()) {
        collectAnimations(child, found);
    }
}

// A GUI that takes touches reports its components' events through the
// delegate its layer gave it: the clicks of its buttons and the state
// changes of its animated images, which the GUI manager passes on to the
// host unchanged.
void listenToClicks(builder::GuiComponentData::ButtonList const& clickables,
                    std::vector<component::GuiComponentBase*> const& animations,
                    base::event::EventListenerPtr const& delegate, bool on) {
    if (!delegate) {
        return;
    }
    auto const listen = [&](component::GuiComponentBase* component, unsigned int type) {
        if (on) {
            component->addEventListener(type, delegate);
        } else {
            component->removeEventListener(type, delegate);
        }
    };
    for (auto* component : clickables) {
        listen(component, 0);
    }
    for (auto* component : animations) {
        // The loop counts through the event numbers, so a state event is reported only if its
        // number lies between these two.
        for (unsigned int type = component::AnimationBitmap::kEventStarted;
             type <= component::AnimationBitmap::kEventResumed; ++type) {
            listen(component, type);
        }
    }
}

}  // namespace

CustomSprite::CustomSprite(IAppEngine* engine, view::IRenderView* view, std::string name)
    : SpriteGuiBase(engine, view, std::move(name)) {}

// GuiBase packs and measures the roots right after this hook, so the tree has to be built and
// added here to be part of the first pass.
void CustomSprite::_doInitialize() {
    _clickables.clear();
    _root = recordOrNull(_data.componentData, getName(), "root")->build(this, &_clickables);
    _animations.clear();
    collectAnimations(_root, _animations);
    addRootComponent(_root);
}

void CustomSprite::_doRelease() {
    // The base has released the roots already.
    _root.reset();
    // Plain pointers do not keep components alive. The delegate is already off them, because
    // release() hides the GUI before it calls this hook.
    _clickables.clear();
    _animations.clear();
}

// The delegate is read anew on each call, so it must be the same one at both, or the removal
// misses the one that was added.
void CustomSprite::_doClickable() { listenToClicks(_clickables, _animations, _data.clickDelegate, true); }
void CustomSprite::_doUnclickable() { listenToClicks(_clickables, _animations, _data.clickDelegate, false); }

CustomInfoWindow::CustomInfoWindow(IAppEngine* engine, view::IRenderView* view, std::string name)
    : BillboardSpriteGuiBase(engine, view, std::move(name)) {}

std::shared_ptr<builder::BitmapData> CustomInfoWindow::MakeInvisibleTailData() {
    auto tail = std::make_shared<builder::BitmapData>();
    tail->image = std::make_shared<image::ImageData>(1u, 1u, image::PixelFormat::RGBA8888);
    // With all channels 0 the alpha is 0 too, so the pixel is transparent.
    tail->image->fillColor(image::Color(0u));
    tail->origin = {LayoutInfo::Vertical::Bottom, LayoutInfo::Horizontal::Center};
    return tail;
}

// The same factor goes to the offsets and to the roots' setDpScale, which keeps distances and
// component sizes in one unit.
float CustomInfoWindow::_offsetScale() const { return _data.scaleWithDisplay ? getDisplayScale() : 1.0f; }

void CustomInfoWindow::_doInitialize() {
    _clickables.clear();
    _bodyRoot = recordOrNull(_data.bodyData, getName(), "body")->build(this, &_clickables);
    _tailRoot = recordOrNull(_data.tailData, getName(), "tail")->build(this, &_clickables);
    _animations.clear();
    collectAnimations(_bodyRoot, _animations);
    collectAnimations(_tailRoot, _animations);
    double const scale = _offsetScale();
    // Set before the roots are packed, which GuiBase does once this hook returns.
    _bodyRoot->setDpScale(scale);
    _tailRoot->setDpScale(scale);
    // The order fixes the indices: updateViewTransform expects the body at 0 and the tail at 1.
    addRootComponent(_bodyRoot);
    addRootComponent(_tailRoot);
}

void CustomInfoWindow::_doRelease() {
    _bodyRoot.reset();
    _tailRoot.reset();
    _clickables.clear();
    _animations.clear();
}

// With a scale of 2, a position offset of (0, -10) and a body offset of (0, -5), the tail goes to
// (0, -20) and the body to (0, -30) from the anchor. The view scale resizes each part about its
// own origin and does not stretch these offsets.
void CustomInfoWindow::updateViewTransform() {
    float const s = _offsetScale();
    auto const& transform = getViewTransform();
    Vector2 const anchor = transform.anchor * s;
    Vector2 const tail = _data.positionOffset * s;
    Vector2 const body = tail + _data.bodyOffset * s;
    auto const& q = transform.orientation;
    auto const place = [&](int index, Vector2 const& offset) {
        auto* renderable = getRenderable(index);
        if (renderable == nullptr) {
            return;
        }
        renderable->setParameter(EffectParameterType::PixelTranslationScale,
                                 {offset.x, offset.y, transform.scale.x, transform.scale.y});
        renderable->setParameter(EffectParameterType::PixelAnchor, {anchor.x, anchor.y, 1.0f, 1.0f});
        renderable->setParameter(EffectParameterType::PixelRotation, {q.x, q.y, q.z, q.w});
    };
    place(1, tail);
    place(0, body);
}

void CustomInfoWindow::_doClickable() { listenToClicks(_clickables, _animations, _data.clickDelegate, true); }
void CustomInfoWindow::_doUnclickable() { listenToClicks(_clickables, _animations, _data.clickDelegate, false); }

}  // namespace varmo::app::api::gui
