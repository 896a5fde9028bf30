#include "varmo/api/label/WaveText.h"

#include <utility>

namespace varmo::sdk {

WaveText::WaveText(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view)
    : LabelItemBase(std::move(layerID), std::move(itemID), std::move(view)) {}

std::shared_ptr<WaveText> WaveText::create(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view) {
    return detail::Creation<WaveText>::make(std::move(layerID), std::move(itemID), std::move(view));
}

void WaveText::show() {
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.showWaveTexts({itemID()}, layerID(), viewName);
    });
}

void WaveText::hide() {
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.hideWaveTexts({itemID()}, layerID(), viewName);
    });
}

void WaveText::changeStyle(std::string const& styleID, bool /*enableTransition*/) {
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.changeWaveTextStyle(itemID(), layerID(), styleID, viewName);
    });
}

bool WaveText::isShow() const {
    return ask(false, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getWaveTextIsShow(itemID(), layerID(), viewName);
    });
}

void WaveText::changeTextAndStyle(std::string const& text, std::string const& styleID) {
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.changeWaveTextData(text, styleID, layerID(), itemID(), viewName);
    });
}

}  // namespace varmo::sdk
