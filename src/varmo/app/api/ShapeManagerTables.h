#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/app/IAppEngine.h"

namespace varmo::geometry::style {
class IStylesSet;
}

namespace varmo::app::api {

// What the shape managers keep by id: style sets, layers and animators,
// looped over in id order.
template <class T>
using ObjectTable = std::map<std::string, std::shared_ptr<T>>;

// The object filed under `id`; otherwise one made by `make`, initialised,
// enabled when asked, and filed. A failed initialisation is logged by the
// object and the object is filed all the same.
template <class T, class Make>
std::shared_ptr<T> FileNewObject(ObjectTable<T>& table, std::string const& id, bool enable, Make&& make) {
    auto const found = table.find(id);
    if (found != table.end()) {
        return found->second;
    }
    std::shared_ptr<T> object = make();
    object->initialize();
    if (enable) {
        object->enable();
    }
    table[id] = object;
    return object;
}

template <class T, class Fallback>
std::shared_ptr<T> FindObject(ObjectTable<T> const& table, std::string const& id, Fallback const& fallback) {
    auto const found = table.find(id);
    return found != table.end() ? found->second : fallback;
}

// An unknown id does nothing.
template <class T>
void ReleaseObject(ObjectTable<T>& table, std::string const& id) {
    auto const found = table.find(id);
    if (found == table.end()) {
        return;
    }
    found->second->release();
    table.erase(found);
}

template <class T>
void ReleaseObjects(ObjectTable<T>& table) {
    for (auto const& entry : table) {
        entry.second->release();
    }
    table.clear();
}

// A style set of class Style made from the record with the manager's
// styles set, or the one filed under the record's id. Style sets are not
// enabled.
template <class Style, class Datas>
std::shared_ptr<Style> FileStyleSet(ObjectTable<Style>& table, IAppEngine* engine, view::IRenderView* view,
                                    Datas const& datas,
                                    std::shared_ptr<geometry::style::IStylesSet> const& stylesSet) {
    return FileNewObject(table, datas.id, false,
                         [&] { return std::make_shared<Style>(engine, view, datas, stylesSet); });
}

}  // namespace varmo::app::api
