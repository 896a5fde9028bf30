/*
 * Keeps a layer's wave texts in waveTextItems_, a table from ID to handle, and forwards changes to
 * the label bridge under the layer's ID and the view's name. Each table call passes the
 * main-thread gate first. The bridge is reached only while bridgeViewName() yields a name; without
 * one, adding and removing still change the table but nothing is sent. The getters answer from the
 * table alone, and the show and hide calls leave it as it is, so visibility is not recorded here.
 */
#include "varmo/api/label/LabelLayer.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "varmo/api/label/ItemTable.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

LabelLayer::LabelLayer(LabelLayerOptions const& options) : PoiLayerBase(options) {}

std::shared_ptr<LabelLayer> LabelLayer::create(LabelLayerOptions const& options) {
    return detail::Creation<LabelLayer>::make(options);
}

// Every check runs before anything is stored, so a refused call leaves the table and the engine as
// they were. Missing options, a taken ID and a refused value run the callback with null before
// this function returns. A refusal by the thread gate returns null without running it.
LabelLayer::WaveTextPtr LabelLayer::addWaveText(std::shared_ptr<WaveTextOptions> const& options,
                                                AddWaveTextCallback callback) {
    if (!platform::MainThread::admits("LabelLayer::addWaveText")) {
        return {};
    }
    if (!options) {
        PublicLogger::logWarn("WaveText options missing.");
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    }
    // A made-up ID must also be free among the wave texts: the host may
    // have given one of them an ID of the generated form.
    std::string const itemID = options->itemID() ? *options->itemID() : makeItemID([this](std::string const& id) {
        return waveTextItems_.contains(id);
    });
    // An ID given by the host arrives here unchecked. Without this test the assignment below would
    // replace the stored wave text, and the handle the host already holds would no longer be the
    // one in the table.
    if (waveTextItems_.contains(itemID)) {
        PublicLogger::logWarn("WaveText ID already exists.");
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    }
    // The engine reads the rank signed: past 2^63 - 1 it would rank lowest.
    auto refused = detail::refusedUnsigned("rank", options->rank(),
                                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    // Points may be absent, which is not refused here. A refused rank skips the path check, so a
    // single reason is warned.
    if (!refused && options->points()) {
        refused = detail::refusedPath("line", *options->points());
    }
    if (refused) {
        detail::warnRefused("addWaveText", *refused);
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    }
    auto waveText = WaveText::create(id(), itemID, map());
    waveTextItems_[itemID] = waveText;
    // The wave text is already in the table, so lookups find it before the engine has finished.
    // Without a view name it stays there and is returned, but the callback is not run.
    if (auto const viewName = bridgeViewName()) {
        MapLabelManagerProtocol::Completion completion;
        if (callback) {
            // The weak capture keeps a pending completion from prolonging the wave text's life. If
            // it was removed and the host dropped its pointer in the meantime, the callback
            // receives null.
            completion = [weak = std::weak_ptr<WaveText>(waveText), callback = std::move(callback)] {
                callback(weak.lock());
            };
        }
        manager()->createWaveText(options, itemID, id(), *viewName, std::move(completion));
    }
    return waveText;
}

void LabelLayer::removeWaveText(std::string const& waveTextID, Callback callback) {
    if (!platform::MainThread::admits("LabelLayer::removeWaveText")) {
        return;
    }
    // An unknown ID ends the call here: nothing is sent and the callback is not run.
    auto const found = waveTextItems_.find(waveTextID);
    if (found == waveTextItems_.end()) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        manager()->removeWaveText(waveTextID, id(), *viewName, std::move(callback));
    }
    // Erased after the bridge call, so a waveTextID reference that points into the stored entry is
    // still good while it is being sent.
    waveTextItems_.erase(found);
}

void LabelLayer::removeWaveTexts(std::vector<std::string> const& waveTextIDs, Callback callback) {
    if (!platform::MainThread::admits("LabelLayer::removeWaveTexts")) {
        return;
    }
    // The table shrinks with or without a view. Unlike the single removal, the bridge is called
    // even when no ID matched, and the callback goes with it.
    auto const found = detail::eraseFoundIn(waveTextItems_, waveTextIDs);
    if (auto const viewName = bridgeViewName()) {
        manager()->removeWaveTexts(found, id(), *viewName, std::move(callback));
    }
}

void LabelLayer::showWaveTexts(std::vector<std::string> const& waveTextIDs) {
    if (!platform::MainThread::admits("LabelLayer::showWaveTexts")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        // The IDs are matched against the table first, so the engine is not asked about IDs this
        // layer does not hold.
        manager()->showWaveTexts(detail::foundIDsIn(waveTextItems_, waveTextIDs), id(), *viewName);
    }
}

void LabelLayer::hideWaveTexts(std::vector<std::string> const& waveTextIDs) {
    if (!platform::MainThread::admits("LabelLayer::hideWaveTexts")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        manager()->hideWaveTexts(detail::foundIDsIn(waveTextItems_, waveTextIDs), id(), *viewName);
    }
}

void LabelLayer::showAllWaveTexts() {
    if (!platform::MainThread::admits("LabelLayer::showAllWaveTexts")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        // No ID list is built: the layer ID alone tells the engine which wave texts are meant.
        manager()->showAllWaveTexts(id(), *viewName);
    }
}

void LabelLayer::hideAllWaveTexts() {
    if (!platform::MainThread::admits("LabelLayer::hideAllWaveTexts")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        manager()->hideAllWaveTexts(id(), *viewName);
    }
}

LabelLayer::WaveTextPtr LabelLayer::getWaveText(std::string const& waveTextID) const {
    if (!platform::MainThread::admits("LabelLayer::getWaveText")) {
        return {};
    }
    return detail::findItemIn(waveTextItems_, waveTextID);
}

// A thread refusal gives an empty optional, which a caller can tell from a list without elements.
std::optional<LabelLayer::WaveTextList> LabelLayer::getWaveTexts(std::vector<std::string> const& waveTextIDs) const {
    if (!platform::MainThread::admits("LabelLayer::getWaveTexts")) {
        return {};
    }
    return detail::findItemsIn(waveTextItems_, waveTextIDs);
}

// A thread refusal gives an empty list, which looks the same as a layer without wave texts.
LabelLayer::WaveTextList LabelLayer::getAllWaveTexts() const {
    if (!platform::MainThread::admits("LabelLayer::getAllWaveTexts")) {
        return {};
    }
    return detail::allItemsIn(waveTextItems_);
}

}  // namespace varmo::sdk
