/*
 * Registers label styles, layers and POI animators for one view and mirrors changes to the engine
 * through a shared MapLabelManagerProtocol. The view is held weakly and its name is looked up on
 * each call; once it is gone the local tables still work, but nothing is sent. Both layer kinds
 * live in labelLayers_ and are told apart by dynamic type, so a label layer and a LOD layer cannot
 * have the same ID. Styles are passed straight on and not kept. dispose() empties the tables and
 * cuts the link to the view.
 */
#include "varmo/api/label/LabelManager.h"

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

LabelManager::LabelManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapLabelManagerProtocol> manager)
    : view_(std::move(view)), manager_(std::move(manager)) {}

// The engine interface serves only to find the label manager. The object keeps that manager and
// later hands the same one to its layers.
std::shared_ptr<LabelManager> LabelManager::create(std::weak_ptr<ViewBase> view,
                                                   EngineInterfaceProtocol& engineInterface) {
    return detail::Creation<LabelManager>::make(std::move(view),
                                                requireManager<MapLabelManagerProtocol>(engineInterface));
}

// Empty once the view has been destroyed or dispose() has run, which callers take as the sign to
// send nothing. The locked pointer keeps the view alive while its name is read.
std::optional<std::string> LabelManager::viewName() const {
    auto const view = view_.lock();
    if (!view) {
        return std::nullopt;
    }
    return view->viewName();
}

// --- Styles ---------------------------------------------------------------

namespace {

// The first size or offset of a POI style's entries the engine cannot lay
// out with: a padding not finite or negative, an icon anchor or a text
// line's spacing not finite, an aspect ratio not above 0.
std::optional<std::string> refusedPoiStyleValues(PoiStyle const& style) {
    // Null entries are skipped but still counted, so the number in the warning is the position in
    // the host's own list. With a null first entry and a negative padding in the second, the value
    // is named "entry 1 padding".
    for (std::size_t i = 0; i < style.styles().size(); ++i) {
        auto const& entry = style.styles()[i];
        if (!entry) {
            continue;
        }
        std::string const at = "entry " + std::to_string(i) + " ";
        // The joined name is a temporary that ends with this check, so the text that comes back
        // must own its characters.
        if (auto bad = detail::refusedNotNegative((at + "padding").c_str(), entry->padding())) {
            return bad;
        }
        if (auto const& icon = entry->iconStyle()) {
            if (auto bad = detail::refusedFinitePoint((at + "anchor point").c_str(), icon->anchorPoint())) {
                return bad;
            }
        }
        if (auto const& text = entry->textStyle()) {
            for (auto const& line : text->textLineStyles()) {
                // A missing line and a line without a text style both end up as null here and are
                // skipped. The conditional makes a temporary pointer, which the const reference
                // keeps alive for the rest of the loop body.
                auto const& lineText = line ? line->textStyle() : nullptr;
                if (!lineText) {
                    continue;
                }
                if (auto bad = detail::refusedFinite((at + "line space").c_str(), lineText->lineSpace())) {
                    return bad;
                }
                if (auto bad = detail::refusedPositive((at + "aspect ratio").c_str(), lineText->aspectRatio())) {
                    return bad;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// One bad value refuses the whole style; no entry of it is sent.
void LabelManager::addPoiStyle(std::shared_ptr<PoiStyle> const& style) {
    if (!platform::MainThread::admits("LabelManager::addPoiStyle")) {
        return;
    }
    if (!style) {
        PublicLogger::logWarn("PoiStyle missing.");
        return;
    }
    if (auto const refused = refusedPoiStyleValues(*style)) {
        detail::warnRefused("addPoiStyle", *refused);
        return;
    }
    // Nothing is remembered here, so a style added while there is no view is not sent later and
    // has to be added again.
    if (auto const name = viewName()) {
        manager_->createPoiStyle(style->styles(), style->styleID(), *name);
    }
}

void LabelManager::removePoiStyle(std::string const& styleID) {
    if (!platform::MainThread::admits("LabelManager::removePoiStyle")) {
        return;
    }
    // With no local table of styles to consult, an unknown ID is passed on like a known one.
    if (auto const name = viewName()) {
        manager_->removePoiStyle(styleID, *name);
    }
}

void LabelManager::addWaveTextStyle(std::shared_ptr<WaveTextStyle> const& style) {
    if (!platform::MainThread::admits("LabelManager::addWaveTextStyle")) {
        return;
    }
    if (!style) {
        PublicLogger::logWarn("WaveTextStyle missing.");
        return;
    }
    // As with POI styles, the engine gets the entries and the ID, and no copy stays in this
    // manager.
    if (auto const name = viewName()) {
        manager_->createWaveTextStyle(style->styles(), style->styleID(), *name);
    }
}

// --- Layers ---------------------------------------------------------------

template <class LayerKind, class Options>
std::shared_ptr<LayerKind> LabelManager::addLayer(std::shared_ptr<Options> const& option) {
    if (!platform::MainThread::admits("LabelManager::addLabelLayer")) {
        return nullptr;
    }
    if (!option) {
        PublicLogger::logWarn("Label layer options missing.");
        return nullptr;
    }
    // The lookup covers both layer kinds. A layer of the same kind is returned as it stands and
    // the new options are ignored. With a label layer "a" in the table, adding a LOD layer "a"
    // finds it, the cast fails and the caller gets null.
    if (auto const found = labelLayers_.find(option->layerID()); found != labelLayers_.end()) {
        PublicLogger::logWarn(option->layerID() + " already exists.");
        return std::dynamic_pointer_cast<LayerKind>(found->second);
    }
    auto layer = LayerKind::create(*option);
    labelLayers_.emplace(option->layerID(), layer);
    // Map and manager are set before the host receives the layer, because adding items uses both.
    // The map is null if the view is gone or is not a VarmoMap.
    layer->setMap(std::dynamic_pointer_cast<VarmoMap>(view_.lock()));
    layer->setManager(manager_);
    if (auto const name = viewName()) {
        // The options differ in type between the two kinds, so the choice is made at compile time.
        // A plain if would have to compile both bridge calls for both option types.
        if constexpr (std::is_same_v<LayerKind, LabelLayer>) {
            manager_->createLabelLayer(option, *name);
        } else {
            manager_->createLodLabelLayer(option, *name);
        }
    }
    return layer;
}

// Removes a layer from the table only if it is of the asked kind. False means nothing changed, and
// the callers then send nothing: removeLabelLayer with the ID of a LOD layer has no effect.
template <class LayerKind>
bool LabelManager::takeLayer(std::string const& layerID) {
    auto const found = labelLayers_.find(layerID);
    if (found == labelLayers_.end() || !std::dynamic_pointer_cast<LayerKind>(found->second)) {
        return false;
    }
    // The engine drops the items with its layer.
    found->second->removeAllItems();
    // The items go before the entry does, because the host may hold its own pointer to the layer.
    // That layer then outlives the erase, but without its items.
    labelLayers_.erase(found);
    return true;
}

template <class LayerKind>
void LabelManager::takeAllLayers() {
    // The IDs are gathered first because takeLayer erases from labelLayers_, which would
    // invalidate the iterator of a loop still walking it. They are copies, since a key dies with
    // its entry.
    std::vector<std::string> taken;
    for (auto const& [layerID, layer] : labelLayers_) {
        if (std::dynamic_pointer_cast<LayerKind>(layer)) {
            taken.push_back(layerID);
        }
    }
    for (auto const& layerID : taken) {
        (void)takeLayer<LayerKind>(layerID);
    }
}

std::shared_ptr<LabelLayer> LabelManager::addLabelLayer(std::shared_ptr<LabelLayerOptions> const& option) {
    if (!platform::MainThread::admits("LabelManager::addLabelLayer")) {
        return {};
    }
    return addLayer<LabelLayer>(option);
}

void LabelManager::removeLabelLayer(std::string const& layerID) {
    if (!platform::MainThread::admits("LabelManager::removeLabelLayer")) {
        return;
    }
    // The local removal decides whether the engine is told at all, so an ID that is unknown or of
    // the other kind goes no further.
    if (!takeLayer<LabelLayer>(layerID)) {
        return;
    }
    if (auto const name = viewName()) {
        manager_->removeLabelLayer(layerID, *name);
    }
}

void LabelManager::clearAllLabelLayers() {
    if (!platform::MainThread::admits("LabelManager::clearAllLabelLayers")) {
        return;
    }
    takeAllLayers<LabelLayer>();
    if (auto const name = viewName()) {
        // An empty ID stands for the whole kind, so the engine gets one call however many layers
        // were taken. It is sent even if the table held none.
        manager_->removeLabelLayer(std::nullopt, *name);
    }
}

std::shared_ptr<LabelLayer> LabelManager::getLabelLayer(std::string const& layerID) const {
    if (!platform::MainThread::admits("LabelManager::getLabelLayer")) {
        return {};
    }
    // The ID of a LOD layer gives null here, just as an unknown ID does.
    return std::dynamic_pointer_cast<LabelLayer>(getLayer(layerID));
}

std::shared_ptr<LodLabelLayer> LabelManager::addLodLabelLayer(std::shared_ptr<LodLabelLayerOptions> const& option) {
    if (!platform::MainThread::admits("LabelManager::addLodLabelLayer")) {
        return {};
    }
    // Shares the path of addLabelLayer, including the test for a taken ID across both kinds. Only
    // the layer class and the bridge call differ.
    return addLayer<LodLabelLayer>(option);
}

void LabelManager::removeLodLabelLayer(std::string const& layerID) {
    if (!platform::MainThread::admits("LabelManager::removeLodLabelLayer")) {
        return;
    }
    if (!takeLayer<LodLabelLayer>(layerID)) {
        return;
    }
    if (auto const name = viewName()) {
        manager_->removeLodLabelLayer(layerID, *name);
    }
}

void LabelManager::clearAllLodLabelLayers() {
    if (!platform::MainThread::admits("LabelManager::clearAllLodLabelLayers")) {
        return;
    }
    // Label layers stay in the shared table, since only entries that cast to LodLabelLayer are
    // taken.
    takeAllLayers<LodLabelLayer>();
    if (auto const name = viewName()) {
        manager_->removeLodLabelLayer(std::nullopt, *name);
    }
}

std::shared_ptr<LodLabelLayer> LabelManager::getLodLabelLayer(std::string const& layerID) const {
    if (!platform::MainThread::admits("LabelManager::getLodLabelLayer")) {
        return {};
    }
    return std::dynamic_pointer_cast<LodLabelLayer>(getLayer(layerID));
}

// Finds a layer of either kind, or null. It has no thread gate of its own; the public getters pass
// theirs before calling it and cast the result to their kind.
std::shared_ptr<Layer> LabelManager::getLayer(std::string const& layerID) const {
    auto const found = labelLayers_.find(layerID);
    return found == labelLayers_.end() ? nullptr : found->second;
}

// --- Animators ------------------------------------------------------------

std::shared_ptr<PoiAnimator> LabelManager::keepAnimator(std::string const& animatorID) {
    // The caller must have ruled out a known ID. On a duplicate, emplace would keep the old entry
    // while the caller received a new animator that is not in the table.
    auto animator = PoiAnimator::create(view_, animatorID);
    poiAnimators_.emplace(animatorID, animator);
    return animator;
}

// The dynamic type of the effect picks the engine call. A null effect, or one of another type,
// matches neither cast, so nothing is stored and null is returned. A known ID returns the existing
// animator and the new effect is ignored.
std::shared_ptr<PoiAnimator> LabelManager::addPoiAnimator(std::string const& animatorID,
                                                          std::shared_ptr<PoiAnimationEffect> const& effect) {
    if (!platform::MainThread::admits("LabelManager::addPoiAnimator")) {
        return {};
    }
    if (auto const found = poiAnimators_.find(animatorID); found != poiAnimators_.end()) {
        PublicLogger::logWarn("PoiAnimator " + animatorID + " already exists.");
        return found->second;
    }
    if (auto const drop = std::dynamic_pointer_cast<DropAnimationEffect>(effect)) {
        auto animator = keepAnimator(animatorID);
        // The animator is stored and returned even without a view name; in that case the engine is
        // not told to create it.
        if (auto const name = viewName()) {
            manager_->createDropPoiAnimator(animatorID, drop->interpolation(), drop->playCount(), drop->pixelHeight(),
                                            drop->hideAtStop(), drop->removeAtStop(), *name);
        }
        return animator;
    }
    if (auto const keyFrames = std::dynamic_pointer_cast<KeyFrameAnimationEffect>(effect)) {
        auto animator = keepAnimator(animatorID);
        if (auto const name = viewName()) {
            // The engine plays a key-frame list once, whatever the count.
            manager_->createKeyFramePoiAnimator(animatorID, keyFrames->keyFrames(), 1, keyFrames->hideAtStop(),
                                                keyFrames->removeAtStop(), keyFrames->resetToInitialState(), *name);
        }
        return animator;
    }
    return nullptr;
}

void LabelManager::removePoiAnimator(std::string const& animatorID) {
    if (!platform::MainThread::admits("LabelManager::removePoiAnimator")) {
        return;
    }
    auto const found = poiAnimators_.find(animatorID);
    if (found == poiAnimators_.end()) {
        return;
    }
    if (auto const name = viewName()) {
        manager_->removePoiAnimator(animatorID, *name);
    }
    // The host may still hold this animator after the erase, so its link to the view is cut first.
    found->second->setView({});
    poiAnimators_.erase(found);
}

void LabelManager::clearAllPoiAnimators() {
    if (!platform::MainThread::admits("LabelManager::clearAllPoiAnimators")) {
        return;
    }
    // Views are cleared before the table is emptied, because after that the animators can no
    // longer be reached from here.
    for (auto const& [animatorID, animator] : poiAnimators_) {
        animator->setView({});
    }
    poiAnimators_.clear();
    // One call covers all animators, and it is sent even if the table was already empty.
    if (auto const name = viewName()) {
        manager_->clearAllPoiAnimators(*name);
    }
}

std::shared_ptr<PoiAnimator> LabelManager::getPoiAnimator(std::string const& animatorID) const {
    if (!platform::MainThread::admits("LabelManager::getPoiAnimator")) {
        return {};
    }
    auto const found = poiAnimators_.find(animatorID);
    return found == poiAnimators_.end() ? nullptr : found->second;
}

// Lets go of everything tied to the view. It does not pass the thread gate and itself sends no
// removal for layers or animators. Afterwards viewName() is empty, so later calls send nothing,
// while manager_ stays set.
void LabelManager::dispose() {
    for (auto const& [layerID, layer] : labelLayers_) {
        // The host may keep a layer beyond this point, so the items are removed and not merely
        // left to go with the table.
        layer->removeAllItems();
    }
    labelLayers_.clear();
    poiAnimators_.clear();
    view_.reset();
}

}  // namespace varmo::sdk
