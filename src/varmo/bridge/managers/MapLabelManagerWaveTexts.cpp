// The label bridge's wave texts: texts laid along a path of map points in a
// label layer, their per-level styles, and their text, style and visibility.

#include <utility>

#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/IPolylineLabel.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/bridge/managers/HostText.h"
#include "varmo/bridge/managers/MapLabelManagerShared.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using EngineLabels = app::api::MapLabelManager;
namespace label = app::api::label;
namespace label_style = app::api::label::style;

// Builds the engine's style set: the set's ID plus one record per non-null entry, in list order.
// Three entries with a null in the middle give two records. Each record names its own level, so a
// dropped entry does not shift the meaning of the others. An empty list gives a set with an ID and
// no levels.
label_style::PolylineLabelStyleDatas MapLabelManager::waveTextStyleDataOf(
    std::vector<std::shared_ptr<sdk::PerLevelWaveTextStyle>> const& styles, std::string const& styleID) {
    label_style::PolylineLabelStyleDatas records;
    records.id = styleID;
    records.datas.reserve(styles.size());
    for (auto const& entry : styles) {
        // The entry is dereferenced below, so a null one is logged and left out while the
        // remaining levels are still converted.
        if (!entry) {
            common::log2Warn(common::kTagBridge, "createWaveTextStyle: style %s has a missing per-level entry",
                             styleID.c_str());
            continue;
        }
        label_style::PolylineLabelStyleData record;
        // Just the low 32 bits survive: a level of 5 stays 5, and 4294967301, which is 2^32 + 5,
        // also becomes 5.
        record.level = label_bridge::low32(entry->level());
        // Spacing and aspect stay the engine's: a wave text lays its
        // characters out along the path itself. No emoji on a path.
        if (auto const& text = entry->textStyle()) {
            record.style.textLineStyle = label_bridge::textLineStyleBaseOf(*text);
        }
        // Has to follow the block above, whose assignment replaces the whole text line style and
        // would overwrite this flag. Placed outside the block, it also holds for an entry without
        // a text style, which otherwise keeps the record's start values.
        record.style.textLineStyle.useEmoji = false;
        record.style.scaleWithDisplay = true;
        records.datas.push_back(std::move(record));
    }
    return records;
}

// Converts everything that can be read without the engine. The style is left unset, because
// finding it takes the engine's label manager; createWaveText fills it in when its command runs.
label::PolylineLabelData MapLabelManager::waveTextDataOf(sdk::WaveTextOptions const& options,
                                                        std::string const& waveTextID) {
    label::PolylineLabelData data;
    data.id = waveTextID;
    // The rank stays 64 bits wide, unlike the style levels, which are narrowed to 32.
    data.rank = static_cast<std::int64_t>(options.rank());
    // The 0 is the style index of this single line, the same one changeWaveTextData uses.
    data.text = {hostText(options.text(), "wave text", waveTextID, "its text"), 0};
    // Options without points leave the record's point list at its start value; the label is still
    // handed to the engine.
    if (auto const& points = options.points()) {
        data.points = metresOf(*points);
    }
    return data;
}

void MapLabelManager::createWaveTextStyle(std::vector<std::shared_ptr<sdk::PerLevelWaveTextStyle>> const& styles,
                                          std::string const& styleID, std::string const& viewName) {
    // Read when the command runs: what the host holds then is registered.
    post<EngineLabels>("createWaveTextStyle", viewName, [styles, styleID](EngineLabels& labels) {
        labels.addPolylineStyle(waveTextStyleDataOf(styles, styleID));
    });
}

void MapLabelManager::createWaveText(std::shared_ptr<sdk::WaveTextOptions> options, std::string const& waveTextID,
                                     std::string const& layerID, std::string const& viewName,
                                     HostCompletion callback) {
    // Comes before the options are read and the callback is wrapped, so a refused call converts
    // nothing and queues nothing.
    if (!admits("createWaveText")) {
        return;
    }
    // Must precede the post below, whose capture list dereferences the options at once, not when
    // the command runs.
    if (!options) {
        common::log2Warn(common::kTagBridge, "createWaveText(%s): wave text %s has no options; nothing is created",
                         viewName.c_str(), waveTextID.c_str());
        return;
    }
    auto completion = wrapCompletion(std::move(callback));
    // Converted now: options the host changes afterwards do not reach it.
    post<EngineLabels>("createWaveText", viewName,
                       [record = waveTextDataOf(*options, waveTextID), styleID = options->styleID(), layerID,
                        completion = std::move(completion)](EngineLabels& labels) {
                           // The lambda is not mutable, so its captured record is const; the copy
                           // is what can take the style. The style is looked up here rather than
                           // at the call, so a style set registered before this command runs is
                           // found.
                           auto styled = record;
                           styled.style = labels.getPolylineStyle(styleID);
                           labels.getGroup(layerID)->addPolylineLabel(styled, completion);
                       });
}

void MapLabelManager::removeWaveText(std::string const& waveTextID, std::string const& layerID,
                                     std::string const& viewName, HostCompletion callback) {
    // The callback is wrapped while the capture is built, during the host's call; the command just
    // passes the wrapped completion on.
    post<EngineLabels>("removeWaveText", viewName,
                       [waveTextID, layerID, completion = wrapCompletion(std::move(callback))](EngineLabels& labels) {
                           labels.getGroup(layerID)->removePolylineLabel(waveTextID, completion);
                       });
}

void MapLabelManager::removeWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                                      std::string const& viewName, HostCompletion callback) {
    // The whole list goes to the layer in one call with one completion object, so the layer
    // decides how the completion relates to the single IDs.
    post<EngineLabels>("removeWaveTexts", viewName,
                       [waveTextIDs, layerID, completion = wrapCompletion(std::move(callback))](EngineLabels& labels) {
                           labels.getGroup(layerID)->removePolylineLabels(waveTextIDs, completion);
                       });
}

void MapLabelManager::showWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                                    std::string const& viewName) {
    post<EngineLabels>("showWaveTexts", viewName, [waveTextIDs, layerID](EngineLabels& labels) {
        // The layer is looked up once for the whole list. Neither it nor the labels are checked
        // for null: the loop relies on the engine answering an unknown ID with a placeholder
        // object.
        auto const layer = labels.getGroup(layerID);
        for (auto const& id : waveTextIDs) {
            layer->getPolylineLabel(id)->show();
        }
    });
}

void MapLabelManager::hideWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                                    std::string const& viewName) {
    post<EngineLabels>("hideWaveTexts", viewName, [waveTextIDs, layerID](EngineLabels& labels) {
        auto const layer = labels.getGroup(layerID);
        for (auto const& id : waveTextIDs) {
            layer->getPolylineLabel(id)->hide();
        }
    });
}

void MapLabelManager::changeWaveTextStyle(std::string const& itemID, std::string const& layerID,
                                          std::string const& styleID, std::string const& viewName) {
    // The style is resolved inside the command, from the same manager that holds the layer, so it
    // is the one registered under that ID at that moment.
    post<EngineLabels>("changeWaveTextStyle", viewName, [itemID, layerID, styleID](EngineLabels& labels) {
        labels.getGroup(layerID)->getPolylineLabel(itemID)->changeStyle(labels.getPolylineStyle(styleID));
    });
}

// The path and the rank stay; the one line takes style index 0.
void MapLabelManager::changeWaveTextData(std::string const& text, std::string const& styleID,
                                         std::string const& layerID, std::string const& waveTextID,
                                         std::string const& viewName) {
    // The text is converted during the call and owned by the command, so the host's string may go
    // away before the command runs.
    post<EngineLabels>("changeWaveTextData", viewName, [text = hostText(text, "wave text", waveTextID, "its text"),
                                                        styleID, layerID, waveTextID](EngineLabels& labels) {
        labels.getGroup(layerID)->getPolylineLabel(waveTextID)->changeTextAndStyle({text, 0},
                                                                                    labels.getPolylineStyle(styleID));
    });
}

bool MapLabelManager::getWaveTextIsShow(std::string const& itemID, std::string const& layerID,
                                        std::string const& viewName) {
    if (!admits("getWaveTextIsShow")) {
        return {};
    }
    // The lookup may come back empty, so the null test must stand before isShow. The result is
    // false both for a hidden text and for one that was not found.
    auto const waveText = getPolylineLabel(itemID, layerID, viewName);
    return waveText && waveText->isShow();
}

}  // namespace varmo::bridge
