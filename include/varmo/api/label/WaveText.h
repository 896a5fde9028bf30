#pragma once

#include <memory>
#include <string>

#include "varmo/api/label/LabelItemBase.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

/// A host's handle to a wave text of a label layer: a text the engine lays
/// along a line. Every operation is one message to the label bridge.
class WaveText final : public detail::LabelItemBase {
public:
    /// Made by a label layer, which hands wave texts to the host.
    static std::shared_ptr<WaveText> create(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view);

    ///@{
    void show() override;
    void hide() override;
    ///@}
    /// The bridge takes no transition for wave texts: the flag changes
    /// nothing.
    void changeStyle(std::string const& styleID, bool enableTransition) override;
    /// False without a view or label bridge.
    bool isShow() const override;

    /// Replaces text and style; the line stays.
    void changeTextAndStyle(std::string const& text, std::string const& styleID);

private:
    friend class detail::Creation<WaveText>;
    WaveText(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view);
};

}  // namespace varmo::sdk
