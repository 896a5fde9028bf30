/*
 * Turns host calls about a view's built-in tile labels into work on that view's engine label
 * manager. Setters hand `post` a lambda that owns its arguments, since it runs later as a task;
 * getters go through `read` and return the lambda's answer straight away. The language calls also
 * consult the view's control data, so that a language is passed on only if it is listed there.
 * Nothing is stored here between calls.
 */
#include "varmo/bridge/managers/MapSystemLayerManager.h"

#include <set>
#include <string>

#include "varmo/app/api/MapSystemLabelManager.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using SystemLabels = app::api::MapSystemLabelManager;

namespace {

// Empty when the view has no view manager (no document built yet).
std::set<std::string> viewLanguages(app::IAppEngine& engine, view::IRenderView& view) {
    // The conditional yields a set by value, so callers hold their own copy of the languages,
    // already sorted and without duplicates.
    auto const& viewManager = engine.getViewManager(&view);
    return viewManager ? viewManager->getViewControlData().languages : std::set<std::string>{};
}

}  // namespace

void MapSystemLayerManager::showTileLabelLayers(std::string const& viewName) {
    post<SystemLabels>("showTileLabelLayers", viewName,
                       [](SystemLabels& labels) { labels.setVisibleLabelLayers(true); });
}

void MapSystemLayerManager::hideTileLabelLayers(std::string const& viewName) {
    post<SystemLabels>("hideTileLabelLayers", viewName,
                       [](SystemLabels& labels) { labels.setVisibleLabelLayers(false); });
}

void MapSystemLayerManager::setLabelLayersClickable(bool clickable, std::string const& viewName) {
    post<SystemLabels>("setLabelLayersClickable", viewName,
                       [clickable](SystemLabels& labels) { labels.setClickableLabelLayers(clickable); });
}

bool MapSystemLayerManager::getLabelLayersClickable(std::string const& viewName) const {
    return read<SystemLabels>("getLabelLayersClickable", viewName,
                              [](SystemLabels& labels) { return labels.getClickableLabelLayers(); });
}

std::vector<std::string> MapSystemLayerManager::getSupportedLanguages(std::string const& viewName) const {
    app::IAppEngine* const engine = getEngine().get();
    // The label manager is not consulted here; the two-argument form of the lambda is used for the
    // view, which leads to the languages.
    return read<SystemLabels>("getSupportedLanguages", viewName, [engine](SystemLabels&, view::IRenderView& view) {
        auto const languages = engine ? viewLanguages(*engine, view) : std::set<std::string>{};
        // The set's order carries over: languages "en" and "de" come back as "de", "en".
        return std::vector<std::string>(languages.begin(), languages.end());
    });
}

void MapSystemLayerManager::setLabelLanguage(std::string const& language, std::string const& viewName) {
    app::IAppEngine* const engine = getEngine().get();
    post<SystemLabels>("setLabelLanguage", viewName,
                       [engine, language](SystemLabels& labels, view::IRenderView& view) {
                           // Read when the task runs, so the language is judged by the document
                           // the view has then, not by the one at the call.
                           auto const offered = viewLanguages(*engine, view);
                           // While no document is built the set is empty, so any language is
                           // refused and the warning says "none yet".
                           if (offered.count(language) != 0) {
                               labels.setLabelLanguage(language);
                               return;
                           }
                           // The host must learn its labels stay as they are.
                           std::string list;
                           for (auto const& one : offered) {
                               // The separator goes in front of each entry but the first: "de" and
                               // "en" give "de, en".
                               list += (list.empty() ? "" : ", ") + one;
                           }
                           common::log2Warn(common::kTagBridge,
                                            "setLanguage refused: language \"%s\" (one of the document's "
                                            "languages wanted: %s)",
                                            language.c_str(), list.empty() ? "none yet" : list.c_str());
                       });
}

void MapSystemLayerManager::setLabelScale(std::int64_t scale, std::string const& viewName) {
    // The inner cast drops the upper half before the value becomes the enum: 4294967298 (2^32 + 2)
    // arrives as 2.
    auto const value = static_cast<SystemLabels::LabelScale>(static_cast<std::int32_t>(scale));
    post<SystemLabels>("setLabelScale", viewName, [value](SystemLabels& labels) { labels.setLabelScale(value); });
}

std::int64_t MapSystemLayerManager::getLabelScale(std::string const& viewName) const {
    return read<SystemLabels>("getLabelScale", viewName, [](SystemLabels& labels) {
        // Going through the unsigned type keeps the upper half zero: a scale with all 32 bits set
        // reads as 4294967295, not -1.
        return static_cast<std::int64_t>(static_cast<std::uint32_t>(labels.getLabelScale()));
    });
}

std::int64_t MapSystemLayerManager::getLabelLayerMaxLevel(std::string const& viewName) const {
    // The braces reject a narrowing conversion at compile time, so the level can only be widened
    // here.
    return read<SystemLabels>("getLabelLayerMaxLevel", viewName,
                              [](SystemLabels& labels) { return std::int64_t{labels.getLabelMaxLevel()}; });
}

void MapSystemLayerManager::setLabelLayerMaxLevel(std::int64_t level, std::string const& viewName) {
    // Only the low 32 bits go on; no range check is made here.
    auto const value = static_cast<std::int32_t>(level);
    post<SystemLabels>("setLabelLayerMaxLevel", viewName,
                       [value](SystemLabels& labels) { labels.setLabelMaxLevel(value); });
}

}  // namespace varmo::bridge
