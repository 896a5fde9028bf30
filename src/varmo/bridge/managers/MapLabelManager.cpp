/*
 * Turns host calls about label layers, POIs and POI styles into calls on the engine's label
 * manager for a named view. Changes go out through post as tasks that own copies of their
 * arguments, while lookups and getters go through lookup or read and hand a value straight back.
 * The helpers at the top convert host objects into plain engine records. POI creation converts its
 * options and positions during the call, then postCreation resolves styles by id inside the task;
 * layer, style and text-change tasks read the host's objects only when they run, so later edits to
 * those objects can still take effect.
 */
#include "varmo/bridge/managers/MapLabelManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/ILodLabelGroup.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/IPolylineLabel.h"
#include "varmo/app/api/label/LabelGroupData.h"
#include "varmo/app/api/label/LodLabelGroupData.h"
#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/app/api/label/style/PointLabelStyleData.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/HostText.h"
#include "varmo/bridge/managers/MapLabelManagerShared.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/bridge/managers/StyleLookups.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using EngineLabels = app::api::MapLabelManager;
namespace label = app::api::label;
namespace label_style = app::api::label::style;
using common::kTagBridge;
using sdk::LabelLayerType;
using label_bridge::low32;
using label_bridge::low32Of;

namespace {

// Calls `action` with the label layer (type Label) or the LOD layer (type
// Lod) of the id; another type calls nothing. The engine answers an id it
// does not hold with an inert layer.
template <class Action>
void withLayer(EngineLabels& labels, std::string const& layerID, LabelLayerType layerType, Action&& action) {
    // The action is compiled once for each layer class, so a generic lambda passed here may use
    // only members that both classes have. It runs before this function returns, which is why
    // callers may capture locals by reference. A null layer skips the action, so a result the
    // caller set beforehand stays as it was.
    if (layerType == LabelLayerType::Label) {
        if (auto const layer = labels.getGroup(layerID)) {
            action(*layer);
        }
    } else if (layerType == LabelLayerType::Lod) {
        if (auto const layer = labels.getLodGroup(layerID)) {
            action(*layer);
        }
    }
}

// Takes the rules type that plain and LOD layer options have in common, so both creation paths
// fill the shared fields the same way. The LOD path adds only its radius on top.
label::LabelGroupData groupDataOf(sdk::detail::LabelLayerRules const& rules) {
    label::LabelGroupData data;
    data.id = rules.layerID();
    data.competitionType = low32Of(rules.competitionType());
    data.competitionUnit = low32Of(rules.competitionUnit());
    data.orderType = low32Of(rules.orderType());
    data.zOrder = low32(rules.zOrder());
    return data;
}

// The host's entrance and exit values cross over as numbers, with no mapping table between them.
// The host and engine enums therefore have to keep the same numbering: renumbering one side alone
// would silently select a different transition.
geometry::style::TransitionData transitionOf(sdk::PoiTransition transition) {
    return {static_cast<geometry::style::TransitionType>(static_cast<std::uint32_t>(low32Of(transition.entrance))),
            static_cast<geometry::style::TransitionType>(static_cast<std::uint32_t>(low32Of(transition.exit)))};
}

// A missing text style leaves the line's start values. POI lines draw
// emoji and keep the host's spacing and aspect.
label_style::TextLineStyleData textLineStyleOf(sdk::TextStyle const* text) {
    // Even a line without a style gets emoji switched on, so a missing style differs from a
    // default engine record in that one flag.
    if (text == nullptr) {
        label_style::TextLineStyleData line;
        line.useEmoji = true;
        return line;
    }
    // The shared base covers font, sizes and colours only. The fields set below are what POI lines
    // add, so a change to the base also reaches its other users, while a change here affects POI
    // lines alone.
    auto line = label_bridge::textLineStyleBaseOf(*text);
    line.useEmoji = true;
    line.charSpace = low32(text->charSpace());
    line.lineSpace = text->lineSpace();
    line.aspectRatio = text->aspectRatio();
    return line;
}

// Builds one engine text line from a host text. The POI id and line number are passed along only
// to identify the text to hostText. A null text gives a default line rather than none, so the
// lines after it keep their positions.
label::TextLineData textLineOf(sdk::PoiText const* text, std::string const& poiID, std::size_t line) {
    if (text == nullptr) {
        return {};
    }
    // Held at the largest index the engine keeps, so an index too large for
    // it stays out of range instead of wrapping onto a real line style.
    return {hostText(text->text(), "POI", poiID, "text line " + std::to_string(line)),
            ShapeDataConverter::styleIndex31(text->styleIndex())};
}

// A POI's text line names a text-line style of the POI's style by index.
// Past the end the engine draws the line with the entry's last text-line
// style: the host hears it once per POI. Entries without text-line styles
// draw no text at all and are not counted.
void warnTextLinesOutOfRange(std::string const& poiID, std::string const& styleID,
                             label::style::IPointLabelStyle const* style, label::PointTextData const& texts) {
    // Without a resolved style there is no count to compare with, and without lines there is no
    // index to check.
    if (style == nullptr || texts.lines.empty()) {
        return;
    }
    // Zero means that no entry with text-line styles has been seen yet, which works because
    // entries with zero styles are skipped. The smallest count wins since the POI may be drawn
    // with any of the style's levels. For entries with 3, 0 and 2 text-line styles the result is
    // 2, so index 2 counts as out of range even though the first entry has it.
    std::size_t fewest = 0;
    for (auto const& entry : style->getDatas().datas) {
        std::size_t const lines = entry.style.textStyle.textLineStyles.size();
        if (lines != 0 && (fewest == 0 || lines < fewest)) {
            fewest = lines;
        }
    }
    // No entry has text-line styles, so there is no limit to hold the indexes against.
    if (fewest == 0) {
        return;
    }
    warnIndexesOutOfRange("POI", poiID, styleID, fewest,
                          {"text-line styles", "lines", "the style's last text-line style"}, texts.lines,
                          [](label::TextLineData const& line) { return line.styleIndex; });
}

// Converts the host's texts one for one and in order; the result has exactly as many lines as the
// input, null entries included.
label::PointTextData textsOf(std::vector<std::shared_ptr<sdk::PoiText>> const& texts, std::string const& poiID) {
    label::PointTextData data;
    data.lines.reserve(texts.size());
    for (auto const& text : texts) {
        data.lines.push_back(textLineOf(text.get(), poiID, data.lines.size()));
    }
    return data;
}

// Fills the icon half of a style record. The transition goes into the nested icon style, but its
// two enable flags sit on the record itself, which is why the whole record is passed in.
void fillIcon(MapLabelManager const& bridge, sdk::PoiIconStyle const& icon, std::string const& viewName,
              label_style::PointLabelStyleData& record) {
    auto& target = record.style.iconStyle;
    auto const& module = bridge.getAppModule();
    // The image is converted by the app module, so without a module, or without a symbol, the
    // record keeps its default symbol and the rest of the icon is still filled.
    if (icon.symbol() && module) {
        target.symbol = module->getImageData(icon.symbol(), viewName);
    }
    target.anchorPoint = {static_cast<float>(icon.anchorPoint().x), static_cast<float>(icon.anchorPoint().y)};
    target.transition = transitionOf(icon.transition());
    record.enableIconEntranceTransition = icon.enableEntranceTransiion();
    record.enableIconExitTransition = icon.enableExitTransition();
    // A null badge list means no badges. This return has to stay after the other icon fields, or
    // an icon without badges would lose its anchor and transitions.
    if (!icon.badges()) {
        return;
    }
    for (auto const& badge : *icon.badges()) {
        // A missing badge is dropped rather than replaced, so the badges after it move up by one.
        if (!badge) {
            common::log2Warn(kTagBridge, "createPoiStyle(%s): a style badge is missing", viewName.c_str());
            continue;
        }
        target.badges.push_back(bridge.createBadgeData(badge.get(), viewName));
    }
}

// Fills the text half of a style record, independently of the icon half; as there, the enable
// flags live on the record and not in the nested style.
void fillText(sdk::PoiTextStyle const& text, label_style::PointLabelStyleData& record) {
    auto& target = record.style.textStyle;
    for (auto const& line : text.textLineStyles()) {
        // A missing line style still takes a slot. POI text lines pick their style by index, so
        // dropping the entry would shift the later ones: with styles A, missing, B, a line with
        // index 2 must still find B.
        target.textLineStyles.push_back(textLineStyleOf(line ? line->textStyle().get() : nullptr));
    }
    for (auto const value : text.textLayoutValues()) {
        target.textLayouts.push_back(static_cast<geometry::style::LayoutType>(low32(value)));
    }
    target.transition = transitionOf(text.transition());
    record.enableTextEntranceTransition = text.enableEntranceTransiion();
    record.enableTextExitTransition = text.enableExitTransition();
}

// The engine records of a POI style, read from the host's objects now.
label_style::PointLabelStyleDatas styleRecordsOf(MapLabelManager const& bridge,
                                           std::vector<std::shared_ptr<sdk::PerLevelPoiStyle>> const& styles,
                                           std::string const& styleID, std::string const& viewName) {
    label_style::PointLabelStyleDatas records;
    records.id = styleID;
    records.datas.reserve(styles.size());
    for (auto const& entry : styles) {
        // A missing level is left out of the records while the other levels are still registered.
        // If every entry is missing, the result has the style id and no levels.
        if (!entry) {
            common::log2Warn(kTagBridge, "createPoiStyle(%s): style %s has a missing per-level entry",
                             viewName.c_str(), styleID.c_str());
            continue;
        }
        label_style::PointLabelStyleData record;
        record.level = low32(entry->level());
        // Icon and text are both optional. An entry without one of them keeps that half of the
        // record at its defaults, while its level and padding are still set.
        if (auto const& icon = entry->iconStyle()) {
            fillIcon(bridge, *icon, viewName, record);
        }
        if (auto const& text = entry->textStyle()) {
            fillText(*text, record);
        }
        record.style.padding = entry->padding();
        records.datas.push_back(std::move(record));
    }
    return records;
}

}  // namespace

// Declared outside the anonymous namespace because it belongs to label_bridge and can be used
// beyond this file. It leaves emoji, spacing and aspect ratio untouched for the caller to decide.
// Sizes become whole numbers by a cast, which cuts off instead of rounding: 12.7 would become 12.
label_style::TextLineStyleData label_bridge::textLineStyleBaseOf(sdk::TextStyle const& text) {
    label_style::TextLineStyleData line;
    line.font = text.font();
    line.fontColor = EngineInterface::uiColorToNative(text.fontColor());
    line.fontSize = static_cast<std::int32_t>(text.fontSize());
    line.strokeThickness = static_cast<std::int32_t>(text.strokeThickness());
    line.strokeColor = EngineInterface::uiColorToNative(text.strokeColor());
    return line;
}

// Frame: lookups and converters.

std::shared_ptr<label::ILodPointLabel> MapLabelManager::getPointLabel(std::string const& poiID,
                                                                      std::string const& layerID,
                                                                      LabelLayerType layerType,
                                                                      std::string const& viewName) const {
    // The label is returned as the type that plain and LOD point labels both convert to, so one
    // method serves both layer kinds.
    return lookup<EngineLabels>("getPointLabel", viewName, [&](EngineLabels& labels) {
        // Stays null when the layer type is neither Label nor Lod, because withLayer then never
        // runs the action.
        std::shared_ptr<label::ILodPointLabel> found;
        withLayer(labels, layerID, layerType, [&](auto& layer) { found = layer.getLabel(poiID); });
        return found;
    });
}

std::shared_ptr<label::IPolylineLabel> MapLabelManager::getPolylineLabel(std::string const& waveTextID,
                                                                         std::string const& layerID,
                                                                         std::string const& viewName) const {
    // Searches plain label layers only, which is why this lookup takes no layer type, unlike
    // getPointLabel.
    return lookup<EngineLabels>("getPolylineLabel", viewName, [&](EngineLabels& labels) {
        auto const layer = labels.getGroup(layerID);
        return layer ? layer->getPolylineLabel(waveTextID) : nullptr;
    });
}

// Builds the engine record for one POI from an already projected position, with height 0. The
// style is deliberately not part of it: the record holds no style until postCreation looks it up
// by id inside the task, so callers must pass the style id alongside.
label::PointLabelData MapLabelManager::createLabelData(sdk::PoiOptions const* options, std::string const& poiID,
                                                       Point3857 at) {
    label::PointLabelData data;
    data.id = poiID;
    data.position = {at.x, at.y, 0.0};
    // Without options the record is still valid as far as id and position go; rank, texts,
    // clickability and transform keep their defaults.
    if (options == nullptr) {
        return data;
    }
    data.rank = options->rank();
    data.texts = textsOf(options->texts(), poiID);
    data.clickable = options->clickable();
    data.transform.type = low32Of(options->transformType());
    return data;
}

// Converts a host badge for the given view; fillIcon uses it for the badges of a style. A null
// badge gives a default record, but fillIcon filters those out first because it wants to log and
// skip them.
label::BadgeData MapLabelManager::createBadgeData(sdk::PoiBadge const* badge, std::string const& viewName) const {
    label::BadgeData data;
    if (badge == nullptr) {
        return data;
    }
    data.id = badge->badgeID();
    // Without an app module the badge keeps its default image, while id, offset and z-order are
    // still filled in.
    if (auto const& module = getAppModule()) {
        data.image = module->getImageData(badge->image(), viewName);
    }
    data.offset = {static_cast<float>(badge->offset().x), static_cast<float>(badge->offset().y)};
    data.zOrder = low32(badge->zOrder());
    return data;
}

// Projects a path to engine coordinates with height 0. Missing points are dropped, so the result
// can be shorter than the input and its indexes need not match: of four points with the second
// missing, the input's third becomes the result's second.
MapLabelManager::Metres MapLabelManager::metresOf(Points const& points) {
    Metres metres;
    metres.reserve(points.size());
    for (auto const& point : points) {
        if (!point) {
            common::log2Warn(kTagBridge, "a path point is missing; skipped");
            continue;
        }
        auto const at = QMCoordConverter::to3857(*point);
        metres.emplace_back(at.x, at.y, 0.0);
    }
    return metres;
}

// Label layers.

void MapLabelManager::createLabelLayer(std::shared_ptr<sdk::LabelLayerOptions> options,
                                       std::string const& viewName) {
    // The options pointer is moved into the task and its fields are read there, so the null check
    // belongs in the task as well. The view name is captured only for the log message.
    post<EngineLabels>("createLabelLayer", viewName, [options = std::move(options), viewName](EngineLabels& labels) {
        if (!options) {
            common::log2Warn(kTagBridge, "createLabelLayer(%s): no layer options", viewName.c_str());
            return;
        }
        labels.addGroup(groupDataOf(*options));
    });
}

void MapLabelManager::createLodLabelLayer(std::shared_ptr<sdk::LodLabelLayerOptions> options,
                                          std::string const& viewName) {
    post<EngineLabels>("createLodLabelLayer", viewName,
                       [options = std::move(options), viewName](EngineLabels& labels) {
                           // Same pattern as createLabelLayer: the null check and the conversion
                           // both happen when the task runs.
                           if (!options) {
                               common::log2Warn(kTagBridge, "createLodLabelLayer(%s): no layer options",
                                                viewName.c_str());
                               return;
                           }
                           label::LodLabelGroupData data;
                           data.radius = options->radius();
                           data.groupData = groupDataOf(*options);
                           labels.addLodGroup(data);
                       });
}

void MapLabelManager::removeLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) {
    post<EngineLabels>("removeLabelLayer", viewName, [layerID](EngineLabels& labels) {
        // An absent id means every plain label layer. LOD layers are left alone here;
        // removeLodLabelLayer mirrors this for them, and clearAllLabelLayers uses a separate
        // engine call.
        if (layerID) {
            labels.removeGroup(*layerID);
        } else {
            labels.clearGroups();
        }
    });
}

void MapLabelManager::removeLodLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) {
    post<EngineLabels>("removeLodLabelLayer", viewName, [layerID](EngineLabels& labels) {
        // An absent id removes all LOD layers and leaves plain label layers alone.
        if (layerID) {
            labels.removeLodGroup(*layerID);
        } else {
            labels.clearLodGroups();
        }
    });
}

void MapLabelManager::clearLabelLayerItems(std::optional<std::string> const& layerID, LabelLayerType layerType,
                                           std::string const& viewName) {
    post<EngineLabels>("clearLabelLayerItems", viewName, [layerID, layerType](EngineLabels& labels) {
        // With an id, only that layer of the given kind is emptied. Without one, the type chooses
        // between emptying the plain layers and the LOD layers. The calls here clear labels and do
        // not remove the layers; another type does nothing in either case.
        if (layerID) {
            withLayer(labels, *layerID, layerType, [](auto& layer) { layer.clearAllLabels(); });
        } else if (layerType == LabelLayerType::Label) {
            labels.clearLabels();
        } else if (layerType == LabelLayerType::Lod) {
            labels.clearLodLabels();
        }
    });
}

void MapLabelManager::clearAllExitTransitionLabels(std::string const& layerID, std::string const& viewName) {
    post<EngineLabels>("clearAllExitTransitionLabels", viewName, [layerID](EngineLabels& labels) {
        // The layer kind is fixed to Label here and to Lod in the sibling below, so the two
        // methods share one generic action through withLayer.
        withLayer(labels, layerID, LabelLayerType::Label, [](auto& layer) { layer.clearAllExitTransitionLabels(); });
    });
}

void MapLabelManager::clearAllExitTransitionLodLabels(std::string const& layerID, std::string const& viewName) {
    post<EngineLabels>("clearAllExitTransitionLodLabels", viewName, [layerID](EngineLabels& labels) {
        withLayer(labels, layerID, LabelLayerType::Lod, [](auto& layer) { layer.clearAllExitTransitionLabels(); });
    });
}

void MapLabelManager::setLayerVisible(bool visible, std::string const& layerID, LabelLayerType layerType,
                                      std::string const& viewName) {
    post<EngineLabels>("setLayerVisible", viewName, [visible, layerID, layerType](EngineLabels& labels) {
        // The inner lambda captures the flag by value from the task's own copy; a type other than
        // Label or Lod changes nothing.
        withLayer(labels, layerID, layerType, [visible](auto& layer) { layer.setVisible(visible); });
    });
}

bool MapLabelManager::getLayerVisible(std::string const& layerID, LabelLayerType layerType,
                                      std::string const& viewName) {
    // Checked before the type shortcut below, so a call that is not admitted returns false
    // whatever the layer type is.
    if (!admits("getLayerVisible")) {
        return {};
    }
    // For a type that is neither Label nor Lod the answer is true without asking the engine.
    if (layerType != LabelLayerType::Label && layerType != LabelLayerType::Lod) {
        return true;
    }
    return read<EngineLabels>("getLayerVisible", viewName, [&](EngineLabels& labels) {
        // Starts as true so that a null layer reads as visible, in line with the answer for other
        // types above.
        bool visible = true;
        withLayer(labels, layerID, layerType, [&](auto& layer) { visible = layer.isVisible(); });
        return visible;
    });
}

// Every type but Label addresses the LOD layer, as the engine's z-order
// getters and setters pair up.
void MapLabelManager::setLayerZOrder(std::int64_t zOrder, std::string const& layerID, LabelLayerType layerType,
                                     std::string const& viewName) {
    // Narrowed before posting, so the task carries the engine-sized value and not the host's
    // 64-bit one.
    auto const narrowed = low32(zOrder);
    post<EngineLabels>("setLayerZOrder", viewName, [narrowed, layerID, layerType](EngineLabels& labels) {
        if (layerType == LabelLayerType::Label) {
            labels.getGroup(layerID)->setZOrder(narrowed);
        } else {
            labels.getLodGroup(layerID)->setZOrder(narrowed);
        }
    });
}

std::int64_t MapLabelManager::getLayerZOrder(std::string const& layerID, LabelLayerType layerType,
                                             std::string const& viewName) {
    // The explicit return type widens both branches to the host's 64-bit integer. The choice of
    // layer must match setLayerZOrder, otherwise a value set for some type would be read back from
    // a different layer.
    return read<EngineLabels>("getLayerZOrder", viewName, [&](EngineLabels& labels) -> std::int64_t {
        if (layerType == LabelLayerType::Label) {
            return labels.getGroup(layerID)->getZOrder();
        }
        return labels.getLodGroup(layerID)->getZOrder();
    });
}

void MapLabelManager::clearAllLabelLayers(std::string const& viewName) {
    post<EngineLabels>("clearAllLabelLayers", viewName, [](EngineLabels& labels) { labels.clearAllGroups(); });
}

void MapLabelManager::setLabelLayerClickable(bool clickable, std::string const& layerID,
                                             std::string const& viewName) {
    // Addresses plain layers only. A LOD layer with the same id is reached through
    // setLodLabelLayerClickable, as the two kinds are looked up separately.
    post<EngineLabels>("setLabelLayerClickable", viewName, [clickable, layerID](EngineLabels& labels) {
        labels.getGroup(layerID)->setClickable(clickable);
    });
}

void MapLabelManager::setLodLabelLayerClickable(bool clickable, std::string const& layerID,
                                                std::string const& viewName) {
    post<EngineLabels>("setLodLabelLayerClickable", viewName, [clickable, layerID](EngineLabels& labels) {
        labels.getLodGroup(layerID)->setClickable(clickable);
    });
}

void MapLabelManager::showAllPois(std::string const& layerID, std::string const& viewName) {
    // Affects point labels only. Wave texts in the same layer are polyline labels with their own
    // pair of calls, showAllWaveTexts and hideAllWaveTexts, so hiding a layer's POIs does not ask
    // the engine to hide its wave texts.
    post<EngineLabels>("showAllPois", viewName,
                       [layerID](EngineLabels& labels) { labels.getGroup(layerID)->showAllLabels(); });
}

void MapLabelManager::hideAllPois(std::string const& layerID, std::string const& viewName) {
    post<EngineLabels>("hideAllPois", viewName,
                       [layerID](EngineLabels& labels) { labels.getGroup(layerID)->hideAllLabels(); });
}

void MapLabelManager::showAllLodPois(std::string const& layerID, std::string const& viewName) {
    post<EngineLabels>("showAllLodPois", viewName,
                       [layerID](EngineLabels& labels) { labels.getLodGroup(layerID)->showAllLabels(); });
}

void MapLabelManager::hideAllLodPois(std::string const& layerID, std::string const& viewName) {
    post<EngineLabels>("hideAllLodPois", viewName,
                       [layerID](EngineLabels& labels) { labels.getLodGroup(layerID)->hideAllLabels(); });
}

void MapLabelManager::showAllWaveTexts(std::string const& layerID, std::string const& viewName) {
    // Works on the same plain layer as showAllPois but on its polyline labels; there is no LOD
    // counterpart here.
    post<EngineLabels>("showAllWaveTexts", viewName,
                       [layerID](EngineLabels& labels) { labels.getGroup(layerID)->showAllPolylineLabels(); });
}

void MapLabelManager::hideAllWaveTexts(std::string const& layerID, std::string const& viewName) {
    post<EngineLabels>("hideAllWaveTexts", viewName,
                       [layerID](EngineLabels& labels) { labels.getGroup(layerID)->hideAllPolylineLabels(); });
}

// POI styles.

void MapLabelManager::createPoiStyle(std::vector<std::shared_ptr<sdk::PerLevelPoiStyle>> const& styles,
                                     std::string const& styleID, std::string const& viewName) {
    // The task reads the host's objects, so a change made before the next
    // frame is what gets registered; it converts images through this bridge's
    // module, so it holds the bridge.
    post<EngineLabels>("createPoiStyle", viewName,
                       [self = shared_from_this(), styles, styleID, viewName](EngineLabels& labels) {
                           // The task owns a copy of the vector but shares the entries in it.
                           // Adding or removing entries after the call has no effect, whereas
                           // editing an entry's fields before the task runs does.
                           labels.addStyle(styleRecordsOf(*self, styles, styleID, viewName));
                       });
}

void MapLabelManager::removePoiStyle(std::string const& styleID, std::string const& viewName) {
    post<EngineLabels>("removePoiStyle", viewName, [styleID](EngineLabels& labels) { labels.removeStyle(styleID); });
}

void MapLabelManager::changePoiStyle(std::string const& itemID, std::string const& layerID,
                                     LabelLayerType layerType, std::string const& styleID, bool transition,
                                     std::string const& viewName) {
    post<EngineLabels>("changePoiStyle", viewName,
                       [itemID, layerID, layerType, styleID, transition](EngineLabels& labels) {
                           withLayer(labels, layerID, layerType, [&](auto& layer) {
                               auto const poi = layer.getLabel(itemID);
                               // The style is looked up by id when the task runs, not when the
                               // host calls, so it reflects the styles registered at that moment.
                               poi->changeStyle(labels.getStyle(styleID), transition);
                               // Comes after the style change so that it acts on the label once
                               // the new style has been handed over.
                               poi->showAllStyleBadge();
                           });
                       });
}

void MapLabelManager::changePoiText(std::vector<std::shared_ptr<sdk::PoiText>> const& texts,
                                    std::string const& styleID, std::string const& poiID, std::string const& layerID,
                                    LabelLayerType layerType, bool transition, std::string const& viewName) {
    post<EngineLabels>("changePoiText", viewName,
                       [texts, styleID, poiID, layerID, layerType, transition](EngineLabels& labels) {
                           withLayer(labels, layerID, layerType, [&](auto& layer) {
                               auto const poi = layer.getLabel(poiID);
                               auto const style = labels.getStyle(styleID);
                               // The texts are converted inside the task, unlike in the creation
                               // calls, so edits the host makes to them before then are included.
                               auto lines = textsOf(texts, poiID);
                               // Has to come before the next call, which moves the lines away and
                               // would leave nothing to check.
                               warnTextLinesOutOfRange(poiID, styleID, style.get(), lines);
                               poi->changeTextAndStyle(std::move(lines), style, transition);
                               poi->showAllStyleBadge();
                           });
                       });
}

// POI creation.

void MapLabelManager::postCreation(char const* operation, Creation creation, std::vector<label::PointLabelData> records,
                                   std::vector<std::string> styleIDs, std::string const& layerID,
                                   LabelLayerType layerType, std::string const& viewName,
                                   HostCompletion callback) const {
    // The records and style ids are parallel: styleIDs[i] belongs to records[i], so both must have
    // the same length, and Creation::One needs at least one record. The lambda is mutable because
    // the task writes the resolved styles into its own records before handing them over.
    post<EngineLabels>(operation, viewName,
                       [creation, records = std::move(records), styleIDs = std::move(styleIDs), layerID, layerType,
                        completion = wrapCompletion(std::move(callback))](EngineLabels& labels) mutable {
                           // Leaves before any style lookup or warning, since withLayer would
                           // create nothing for such a type anyway.
                           if (layerType != LabelLayerType::Label && layerType != LabelLayerType::Lod) {
                               return;
                           }
                           StyleLookups<label::style::IPointLabelStyle> styles;
                           for (std::size_t i = 0; i < records.size(); ++i) {
                               records[i].style = styles(
                                   styleIDs[i], [&](std::string const& id) { return labels.getStyle(id); });
                               // POIs of one options object share their lines:
                               // the first speaks for the batch.
                               if (i == 0 || creation == Creation::EachOptions) {
                                   warnTextLinesOutOfRange(records[i].id, styleIDs[i], records[i].style.get(),
                                                           records[i].texts);
                               }
                           }
                           withLayer(labels, layerID, layerType, [&](auto& layer) {
                               // Only createPoi uses the single-label call. A batch goes through
                               // addLabels even with one record, and also with none, for example
                               // when every position was missing; the completion is passed along
                               // in each case.
                               if (creation == Creation::One) {
                                   layer.addLabel(records.front(), completion);
                               } else {
                                   layer.addLabels(records, completion);
                               }
                           });
                       });
}

void MapLabelManager::createPoi(std::string const& itemID, std::shared_ptr<sdk::PoiOptions> option,
                                std::shared_ptr<sdk::MapPoint> position, std::string const& layerID,
                                LabelLayerType layerType, std::string const& viewName, HostCompletion callback) {
    if (!admits("createPoi")) {
        return;
    }
    // If both are missing the message names the options, because the position is named only when
    // the options are present.
    if (!option || !position) {
        common::log2Warn(kTagBridge, "createPoi(%s): POI %s has no %s; nothing is created", viewName.c_str(),
                         itemID.c_str(), option ? "position" : "options");
        return;
    }
    // Options and position are converted here, during the call, so changes the host makes to them
    // afterwards do not affect this POI. Only the style is left as an id, to be resolved in the
    // task.
    postCreation("createPoi", Creation::One, {createLabelData(option.get(), itemID, QMCoordConverter::to3857(*position))},
                 {option->styleID()}, layerID, layerType, viewName, std::move(callback));
}

void MapLabelManager::createPois(std::vector<std::string> const& itemIDs, std::shared_ptr<sdk::PoiOptions> option,
                                 Points const& positions, std::string const& layerID, LabelLayerType layerType,
                                 std::string const& viewName, HostCompletion callback) {
    if (!admits("createPois")) {
        return;
    }
    if (!option) {
        // Every entry would be skipped: refused as a whole, like a single POI.
        common::log2Warn(kTagBridge, "createPois(%s): no options; nothing is created", viewName.c_str());
        return;
    }
    // Ids and positions are paired by index up to the shorter list. With 3 ids and 5 positions, 3
    // POIs are considered and a warning is logged; with 5 ids and 3 positions the two spare ids
    // are ignored without one. The logged count is taken before missing positions are skipped.
    std::size_t const count = std::min(itemIDs.size(), positions.size());
    if (count < positions.size()) {
        common::log2Warn(kTagBridge, "createPois(%s): %zu ids for %zu positions; %zu POIs are created",
                         viewName.c_str(), itemIDs.size(), positions.size(), count);
    }
    // One options object: its texts are converted once and copied.
    auto const model = createLabelData(option.get(), {}, {0.0, 0.0});
    std::vector<label::PointLabelData> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!positions[i]) {
            common::log2Warn(kTagBridge, "createPois(%s): POI %s has no position; skipped", viewName.c_str(),
                             itemIDs[i].c_str());
            continue;
        }
        auto const at = QMCoordConverter::to3857(*positions[i]);
        // Each record starts as a copy of the model, then gets its own id and position,
        // overwriting the model's placeholders. The reference is used only until the next record
        // is added.
        auto& record = records.emplace_back(model);
        record.id = itemIDs[i];
        record.position = {at.x, at.y, 0.0};
    }
    // Sized by the records actually built and not by count, because skipped positions make the
    // list shorter. With 5 pairs and one missing position there are 4 records and so 4 style ids,
    // as postCreation requires.
    std::vector<std::string> styleIDs(records.size(), option->styleID());
    postCreation("createPois", Creation::SharedOptions, std::move(records), std::move(styleIDs), layerID, layerType, viewName,
                 std::move(callback));
}

void MapLabelManager::createPoisWithOptions(std::vector<std::string> const& itemIDs,
                                            std::vector<std::shared_ptr<sdk::PoiOptions>> const& options,
                                            Points const& positions, std::string const& layerID,
                                            LabelLayerType layerType, std::string const& viewName,
                                            HostCompletion callback) {
    if (!admits("createPoisWithOptions")) {
        return;
    }
    // Here three lists are paired by index, and the shortest sets the limit: 4 ids, 3 options and
    // 5 positions give at most 3 POIs. The warning compares with the positions only, so surplus
    // ids or options go unmentioned.
    std::size_t const count = std::min({itemIDs.size(), options.size(), positions.size()});
    if (count < positions.size()) {
        common::log2Warn(kTagBridge,
                         "createPoisWithOptions(%s): %zu ids and %zu options for %zu positions; %zu POIs are created",
                         viewName.c_str(), itemIDs.size(), options.size(), positions.size(), count);
    }
    std::vector<label::PointLabelData> records;
    std::vector<std::string> styleIDs;
    records.reserve(count);
    styleIDs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The skip happens before either list grows. It drops the record and its style id
        // together, so the later pairs stay aligned.
        if (!options[i] || !positions[i]) {
            common::log2Warn(kTagBridge, "createPoisWithOptions(%s): POI %s has no %s; skipped", viewName.c_str(),
                             itemIDs[i].c_str(), options[i] ? "position" : "options");
            continue;
        }
        // Each POI has its own options, so texts are converted per record, unlike in createPois,
        // which copies one model.
        records.push_back(
            createLabelData(options[i].get(), itemIDs[i], QMCoordConverter::to3857(*positions[i])));
        styleIDs.push_back(options[i]->styleID());
    }
    // EachOptions makes postCreation check the text lines of every record, because here each POI
    // can have different lines and a different style.
    postCreation("createPoisWithOptions", Creation::EachOptions, std::move(records), std::move(styleIDs), layerID, layerType,
                 viewName, std::move(callback));
}

}  // namespace varmo::bridge
