/*
 * Turns calls on one wave text into calls on the label manager bridge, addressed by item ID, layer
 * ID and view name. Each operation first asks MainThread::admits and does nothing further when
 * refused; then send, or ask for a query, supplies the bridge and view name to a lambda. No
 * visibility or style is stored here, so isShow puts its question to the bridge.
 */
#include "varmo/api/label/WaveText.h"

#include <utility>
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

WaveText::WaveText(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view)
    : LabelItemBase(std::move(layerID), std::move(itemID), std::move(view)) {}

std::shared_ptr<WaveText> WaveText::create(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view) {
    return detail::Creation<WaveText>::make(std::move(layerID), std::move(itemID), std::move(view));
}

void WaveText::show() {
    if (!platform::MainThread::admits("WaveText::show")) {
        return;
    }
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        // The bridge takes a list of IDs, hence the braces around a single one.
        bridge.showWaveTexts({itemID()}, layerID(), viewName);
    });
}

void WaveText::hide() {
    if (!platform::MainThread::admits("WaveText::hide")) {
        return;
    }
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.hideWaveTexts({itemID()}, layerID(), viewName);
    });
}

void WaveText::changeStyle(std::string const& styleID, bool /*enableTransition*/) {
    if (!platform::MainThread::admits("WaveText::changeStyle")) {
        return;
    }
    // styleID is captured by reference, so the lambda must not outlive this call.
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.changeWaveTextStyle(itemID(), layerID(), styleID, viewName);
    });
}

bool WaveText::isShow() const {
    if (!platform::MainThread::admits("WaveText::isShow")) {
        // The empty braces give false, so a refused call reads like a hidden text.
        return {};
    }
    return ask(false, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getWaveTextIsShow(itemID(), layerID(), viewName);
    });
}

void WaveText::changeTextAndStyle(std::string const& text, std::string const& styleID) {
    if (!platform::MainThread::admits("WaveText::changeTextAndStyle")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        // Layer ID precedes item ID here, the reverse of changeWaveTextStyle; both are strings, so
        // the compiler can't catch a swap.
        bridge.changeWaveTextData(text, styleID, layerID(), itemID(), viewName);
    });
}

}  // namespace varmo::sdk
