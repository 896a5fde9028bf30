#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/style/ILabelStyle.h"

namespace varmo::app::api::label::style {

// The display scale ratio of the engine's device description; 1 where there
// is none that could scale a label (no engine, zero, negative, not finite).
float DisplayScaleRatio(IAppEngine const* engine);

// The level a drawn per-level style files an entry under: a level below 0
// starts at the lowest level, as EntryForLevel reads it.
std::uint32_t GeometryLevel(std::int32_t level);

// The entry of `entries` (each with a `level`, in ascending order) whose level
// range holds `level`: from its own level up to the next entry's; a level
// below the first entry's takes the first. Null without entries.
template <class Entry>
Entry const* EntryForLevel(std::vector<Entry> const& entries, std::int32_t level) {
    if (entries.empty()) {
        return nullptr;
    }
    Entry const* found = &entries.front();
    for (auto const& entry : entries) {
        if (entry.level <= level) {
            found = &entry;
        }
    }
    return found;
}

// Every entry of a set converted with the display scale ratio, in the given
// order.
template <class Entry>
geometry::style::PerLevelLabelStyleDatas ToPerLevelDatas(std::vector<Entry> const& entries, float ratio) {
    geometry::style::PerLevelLabelStyleDatas result;
    result.reserve(entries.size());
    for (auto const& entry : entries) {
        result.push_back(entry.toGeometryData(ratio));
    }
    return result;
}

// What POI and wave-text style sets share: the host's record, kept as given,
// and the drawn style made from it at initialisation. A set is built and
// initialised once on the render thread and never changed, so label builds
// read it from the worker without a lock.
template <class I, class Datas>
class LabelStyleBase : public ApiObjectBase<IApiObject>, public I {
public:
    LabelStyleBase(IAppEngine* engine, view::IRenderView* view, Datas const& datas)
        : ApiObjectBase<IApiObject>(engine, view, datas.id), _datas(datas) {}

    geometry::style::ILabelStyle* getStyle() const override { return _style.get(); }
    Datas const& getDatas() const override { return _datas; }

protected:
    // The label manager never adds a set without entries; one that gets here
    // fails its initialisation (logged by the base) and draws nothing.
    void _requireEntries() const {
        if (_datas.datas.empty()) {
            throw std::invalid_argument("a label style set needs at least one entry");
        }
    }
    float _ratio() const { return DisplayScaleRatio(getEngine()); }
    // One look for every level: the first entry's.
    void _buildFixed() {
        _requireEntries();
        _style = geometry::factory::LabelStyleFactory::CreateStyle(
            _datas.datas.front().style.toGeometryData(_ratio()));
    }
    void _buildPerLevel() {
        _requireEntries();
        _style = geometry::factory::LabelStyleFactory::CreatePerLevelStyle(_datas.toGeometryData(_ratio()));
    }

    void _doRelease() override { _style.reset(); }
    void _doEnable() override {}
    void _doDisable() override {}

    std::shared_ptr<geometry::style::ILabelStyle> _style;
    Datas _datas;
};

}  // namespace varmo::app::api::label::style
