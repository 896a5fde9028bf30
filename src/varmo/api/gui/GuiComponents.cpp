/*
 * Builds the tree of components a GUI shows: groups with many children, wrappers with one, and
 * leaves for text and pictures. Before a child is taken in, reaches walks its subtree, so that no
 * loop is closed. The root GUI is passed down the same tree by setRootGui, and an animated image
 * needs it to find the bridge for its playback calls. Sizes, insets and counts from the host are
 * checked before they are stored, and a refused value leaves the old one in place.
 */
#include "varmo/api/gui/GuiComponents.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "varmo/api/gui/GuiBase.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"

namespace varmo::sdk {

namespace {

// A host's size or inset arrives unsigned: a negative side wrapped to near
// 2^64, which the engine would read as a negative or cut value. Refused,
// named as written, before it is kept.
bool refusedSides(char const* operation, std::initializer_list<std::pair<char const*, std::uint64_t>> sides) {
    for (auto const& [what, value] : sides) {
        // The first bad value ends the check, so one call warns at most once. For example, -1
        // passed as a width arrives as 18446744073709551615.
        if (auto const bad = detail::refusedCount(what, value)) {
            detail::warnRefused(operation, *bad);
            return true;
        }
    }
    return false;
}

bool refusedSize(char const* operation, GuiSize size) {
    return refusedSides(operation, {{"width", size.width}, {"height", size.height}});
}

// The characters of UTF-8 text are its bytes that are no continuation bytes.
bool leads(char c) {
    // The top two bits of a continuation byte are 10. In "é", bytes C3 A9, C3 masks to C0 and
    // counts as a character, while A9 masks to 80 and does not.
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
}

// Cuts the parts, in order, to GuiText::kLongestGuiText characters between
// them, giving back the memory of what is cut; warns once when it cut.
template <class Parts>
void capParts(Parts& parts, char const* operation, std::string const& componentId) {
    // One budget for all the parts together: what an earlier part takes is gone for the later
    // ones.
    std::size_t left = GuiText::kLongestGuiText;
    std::size_t cut = 0;
    for (auto& part : parts) {
        std::string& text = part.text;
        std::size_t at = 0;
        std::size_t taken = 0;
        // With the budget used up, the loop still steps over continuation bytes, so the last
        // character kept is whole. With left at 1 and the bytes C3 A9 61, C3 is taken, A9 follows
        // it, and 61 starts a second character and stops the loop at 2.
        while (at < text.size() && (taken < left || !leads(text[at]))) {
            taken += leads(text[at]) ? 1 : 0;
            ++at;
        }
        left -= taken;
        if (at < text.size()) {
            cut += text.size() - at;
            // A part beyond the budget is emptied but stays in the list, so the indices of the
            // parts do not shift.
            text.resize(at);
            // resize alone would keep the string's old capacity.
            text.shrink_to_fit();
        }
    }
    if (cut != 0) {
        PublicLogger::logWarn(std::string(operation) + ": GuiText \"" + componentId + "\": " + std::to_string(cut) +
                              " bytes of text cut, after its first " + std::to_string(GuiText::kLongestGuiText) +
                              " characters");
    }
}

}  // namespace

// --- GuiComponentBase -------------------------------------------------------

std::shared_ptr<GuiComponentBase> GuiComponentBase::create() {
    return detail::Creation<GuiComponentBase>::make(std::string(), GuiComponentType::HorizontalLayout);
}

// A component without children finds nothing, which ends the recursion of the other getChild
// versions. It does not compare its own id; the parent does that.
GuiComponentPtr GuiComponentBase::getChild(std::string const&) const {
    return nullptr;
}

void GuiComponentBase::setRootGui(std::weak_ptr<GuiBase> const& gui) {
    rootGui_ = gui;
}

// --- GuiComponentGroup --------------------------------------------------------

std::shared_ptr<GuiComponentGroup> GuiComponentGroup::create() {
    return detail::Creation<GuiComponentGroup>::make(std::string(), GuiComponentType::HorizontalLayout);
}

GuiComponentGroup::~GuiComponentGroup() {
    childrenArray_.clear();
    children_.clear();
}

void GuiComponentGroup::addChild(GuiComponentPtr const& child) {
    // A loop would make the lookups recurse without end and keep the tree
    // alive for good.
    if (!child || child->reaches(this)) {
        return;
    }
    childrenArray_.push_back(child);
    // Hands on the root this group has now. If the group has none yet, the child gets it later,
    // when setRootGui runs on the group.
    child->setRootGui(rootGuiReference());
    children_[child->componentId()] = child;
}

void GuiComponentGroup::removeChild(std::string const& componentId) {
    // Only direct children are looked up; a component deeper in the tree has to be removed from
    // its own parent.
    auto const found = children_.find(componentId);
    if (found == children_.end()) {
        return;
    }
    // Takes the pointer out of the map before the entry is erased, so the child is still alive for
    // the steps below. std::erase then drops each equal pointer, so a child added twice leaves the
    // array entirely.
    GuiComponentPtr const child = std::move(found->second);
    children_.erase(found);
    std::erase(childrenArray_, child);
    // An empty reference clears the root throughout the removed subtree, so its parts no longer
    // point to this GUI.
    child->setRootGui({});
}

// Direct children win over deeper ones with the same id; only when none matches is each child's
// subtree searched in turn.
GuiComponentPtr GuiComponentGroup::getChild(std::string const& componentId) const {
    if (auto const found = children_.find(componentId); found != children_.end()) {
        return found->second;
    }
    for (auto const& [id, child] : children_) {
        if (auto found = child->getChild(componentId)) {
            return found;
        }
    }
    return nullptr;
}

void GuiComponentGroup::setRootGui(std::weak_ptr<GuiBase> const& gui) {
    GuiComponentBase::setRootGui(gui);
    for (auto const& [id, child] : children_) {
        child->setRootGui(gui);
    }
}

// True for the group itself as well as for what lies below it, so addChild also refuses to put a
// group into itself.
bool GuiComponentGroup::reaches(GuiComponentBase const* component) const {
    if (component == this) {
        return true;
    }
    return std::ranges::any_of(childrenArray_,
                               [component](GuiComponentPtr const& child) { return child && child->reaches(component); });
}

// --- GuiLayout ----------------------------------------------------------------

GuiLayout::GuiLayout(std::string componentId, LayoutArrangement arrangement)
    : GuiComponentGroup(std::move(componentId), GuiComponentType::VerticalLayout) {
    // The arrangement has no field of its own: it lives in the component type. The VerticalLayout
    // given to the base is only a start value that this call settles.
    setArrangement(arrangement);
}

std::shared_ptr<GuiLayout> GuiLayout::create(std::string componentId) {
    return create(std::move(componentId), LayoutArrangement::Vertical);
}

std::shared_ptr<GuiLayout> GuiLayout::create(std::string componentId, LayoutArrangement arrangement) {
    return detail::Creation<GuiLayout>::make(std::move(componentId), arrangement);
}

LayoutArrangement GuiLayout::arrangement() const {
    return type() == GuiComponentType::VerticalLayout ? LayoutArrangement::Vertical : LayoutArrangement::Horizontal;
}

void GuiLayout::setArrangement(LayoutArrangement arrangement) {
    setType(arrangement == LayoutArrangement::Vertical ? GuiComponentType::VerticalLayout
                                                       : GuiComponentType::HorizontalLayout);
}

// --- GuiText ------------------------------------------------------------------

GuiText::GuiText(std::string componentId) : GuiComponentBase(std::move(componentId), GuiComponentType::Text) {}

std::shared_ptr<GuiText> GuiText::create(std::string componentId) {
    return detail::Creation<GuiText>::make(std::move(componentId));
}

void GuiText::addText(std::string text, std::shared_ptr<TextStyle> style) {
    texts_.push_back({std::move(text), std::move(style)});
    // The new part is last in order, so it is the one that loses text when the total is too long.
    // Even if it is cut to nothing it counts as a part below, and a second part makes the type
    // MultiText.
    capParts(texts_, "addText", componentId());
    if (texts_.size() > 1) {
        setType(GuiComponentType::MultiText);
    }
}

std::string GuiText::text(std::int64_t index) const {
    // A refused index gives the same empty string as a part without text, so the result alone does
    // not tell them apart.
    return holds(index) ? texts_[static_cast<std::size_t>(index)].text : std::string();
}

std::shared_ptr<TextStyle> GuiText::textStyle(std::int64_t index) const {
    return holds(index) ? texts_[static_cast<std::size_t>(index)].style : nullptr;
}

void GuiText::updateText(std::int64_t index, std::string text, std::shared_ptr<TextStyle> style) {
    if (!holds(index)) {
        return;
    }
    auto& part = texts_[static_cast<std::size_t>(index)];
    part.text = std::move(text);
    // A null style keeps the part's present style, so the text can change alone.
    if (style) {
        part.style = std::move(style);
    }
    // A longer text here can shorten the parts after it. Were the limit 10, with parts of 4 and 6
    // characters, a first part of 7 would cut the second to 3. Shortening the first again does not
    // bring the cut text back.
    capParts(texts_, "updateText", componentId());
}

// --- SingleChildComponent ---------------------------------------------------------

void detail::SingleChildComponent::setChild(GuiComponentPtr child) {
    // Null is let through on purpose of the test's first half: it empties the slot. A child that
    // already leads back to this component is refused, and the present child stays.
    if (child && child->reaches(this)) {
        return;
    }
    child_ = std::move(child);
    if (child_) {
        child_->setRootGui(rootGuiReference());
    }
}

GuiComponentPtr detail::SingleChildComponent::getChild(std::string const& componentId) const {
    if (!child_) {
        return nullptr;
    }
    // Searches below the child before comparing the child's own id, so if both match, the deeper
    // component is returned. GuiComponentGroup::getChild prefers the direct child instead.
    if (auto found = child_->getChild(componentId)) {
        return found;
    }
    return child_->componentId() == componentId ? child_ : nullptr;
}

void detail::SingleChildComponent::setRootGui(std::weak_ptr<GuiBase> const& gui) {
    GuiComponentBase::setRootGui(gui);
    if (child_) {
        child_->setRootGui(gui);
    }
}

bool detail::SingleChildComponent::reaches(GuiComponentBase const* component) const {
    return component == this || (child_ && child_->reaches(component));
}

// --- GuiImage and GuiButton ---------------------------------------------------

std::shared_ptr<GuiImage> GuiImage::create(std::string componentId) {
    return detail::Creation<GuiImage>::make(std::move(componentId), GuiComponentType::Image);
}

void GuiImage::setImageSize(GuiSize size) {
    if (refusedSize("setImageSize", size)) {
        return;
    }
    size_ = size;
    warnIfSizeNotApplied("setImageSize");
}

void GuiImage::setImageStretch(GuiEdgeInsets insets) {
    if (refusedSides("setImageStretch", {{"top inset", insets.top},
                                         {"left inset", insets.left},
                                         {"bottom inset", insets.bottom},
                                         {"right inset", insets.right}})) {
        return;
    }
    capInset_ = insets;
    bool const stretches = insets != GuiEdgeInsets{};
    // Only a plain Image turns into a StretchImage; other types keep their type and just store the
    // insets. Zero insets do not start the change.
    if (stretches && type() == GuiComponentType::Image) {
        setType(GuiComponentType::StretchImage);
        warnIfSizeNotApplied("setImageStretch");
    }
}

// Called from both setters because either may come second. With a size set first, the warning
// comes from setImageStretch; with insets set first, it comes from setImageSize. A zero size
// counts as not set and gives no warning.
void GuiImage::warnIfSizeNotApplied(char const* operation) const {
    if (type() == GuiComponentType::Image || size_ == GuiSize{}) {
        return;
    }
    PublicLogger::logWarn(std::string(operation) + ": the image size of " + componentId() +
                          " is not applied to a stretchable image or a button (the engine sizes it by its image "
                          "and child)");
}

void GuiButton::setPressedImageSize(GuiSize size) {
    if (refusedSize("setPressedImageSize", size)) {
        return;
    }
    pressedImageSize_ = size;
    // The size is stored either way; going back to zero is silent, as there is then nothing left
    // unapplied.
    if (size != GuiSize{}) {
        PublicLogger::logWarn("setPressedImageSize: the pressed image size of " + componentId() +
                              " is not applied (the pressed picture takes the button's size)");
    }
}

std::shared_ptr<GuiButton> GuiButton::create(std::string componentId) {
    return detail::Creation<GuiButton>::make(std::move(componentId));
}

// --- GuiAnimatedImage -----------------------------------------------------------

GuiAnimatedImage::GuiAnimatedImage(std::string componentId)
    : SingleChildComponent(std::move(componentId), GuiComponentType::AnimatedImage) {}

std::shared_ptr<GuiAnimatedImage> GuiAnimatedImage::create(std::string componentId) {
    return detail::Creation<GuiAnimatedImage>::make(std::move(componentId));
}

void GuiAnimatedImage::setImageSize(GuiSize size) {
    if (!refusedSize("setImageSize", size)) {
        size_ = size;
    }
}

void GuiAnimatedImage::setDuration(std::uint64_t duration) {
    // The check for sides serves a single count too, and the name in the pair is the one the
    // warning uses.
    if (!refusedSides("setDuration", {{"duration", duration}})) {
        duration_ = duration;
    }
}

void GuiAnimatedImage::setPlayCount(std::uint64_t count) {
    if (!refusedSides("setPlayCount", {{"play count", count}})) {
        playCount_ = count;
    }
}

void GuiAnimatedImage::addImages(std::vector<platform::ImagePtr> const& images) {
    // Appends to the frames already there, in the order given. Null images are not filtered out.
    images_.insert(images_.end(), images.begin(), images.end());
}

// Shared path of the four playback calls. It does nothing, without a warning, unless the component
// has a live root GUI with a view name and a manager. The local pointers keep the GUI and the
// bridge alive until send returns.
template <class Send>
void GuiAnimatedImage::control(Send&& send) const {
    auto const gui = rootGui();
    if (!gui || !gui->viewName()) {
        return;
    }
    auto const bridge = gui->manager();
    if (!bridge) {
        return;
    }
    // The bridge is told the kind of GUI by number: 1 for an InfoWindow or a type derived from it,
    // 0 for the others.
    std::int64_t const guiType = dynamic_cast<InfoWindow const*>(gui.get()) != nullptr ? 1 : 0;
    std::forward<Send>(send)(*bridge, componentId(), gui->name(), guiType, *gui->viewName());
}

void GuiAnimatedImage::start() {
    // The pack stands for the four values control passes: component id, GUI name, GUI type and
    // view name. Their order there must match the parameters of the bridge's methods.
    control([](MapGuiManagerProtocol& bridge, auto const&... args) { bridge.startAnimationBitmap(args...); });
}

void GuiAnimatedImage::stop() {
    control([](MapGuiManagerProtocol& bridge, auto const&... args) { bridge.stopAnimationBitmap(args...); });
}

void GuiAnimatedImage::resume() {
    control([](MapGuiManagerProtocol& bridge, auto const&... args) { bridge.resumeAnimationBitmap(args...); });
}

void GuiAnimatedImage::pause() {
    control([](MapGuiManagerProtocol& bridge, auto const&... args) { bridge.pauseAnimationBitmap(args...); });
}

}  // namespace varmo::sdk
