#include "varmo/geometry/style/LabelStyles.h"

#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/raster/IconManager.h"

namespace varmo::geometry::style {

namespace {

// Levels run 0 to 24; room for that many indices is taken up front.
constexpr std::uint32_t kLastLevel = 24;
// Levels come from downloaded documents: no table grows past this many
// entries, whatever levels they give.
constexpr std::size_t kMaxIndexCount = 256;

}  // namespace

LabelStyle::LabelStyle(LabelStyleData const& data) : datas{PerLevelLabelStyleData{0, data}} {}

LabelStyleData const& LabelStyle::getData(std::uint32_t) const { return datas.front().data; }

std::vector<std::uint32_t> const& LabelStyle::getIndices() const {
    static std::vector<std::uint32_t> const& kSingle = *new std::vector<std::uint32_t>{0};
    return kSingle;
}

LabelPerLevelStyle::LabelPerLevelStyle(PerLevelLabelStyleDatas const& input) : datas(input) {
    if (datas.empty()) {
        common::log2Warn(common::kTagCore, "per-level label style without entries, using the default look");
        datas.push_back(PerLevelLabelStyleData{0, LabelStyles::MakeDefaultData()});
    }
    count = static_cast<std::uint32_t>(datas.size());
    indices.reserve(kLastLevel + 1);
    for (std::uint32_t level = 0; level < datas.front().level && indices.size() < kMaxIndexCount; ++level) {
        indices.push_back(0);
    }
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        for (std::uint32_t level = datas[i].level; level < datas[i + 1].level && indices.size() < kMaxIndexCount;
             ++level) {
            indices.push_back(i);
        }
    }
    for (std::uint32_t level = datas.back().level; level <= kLastLevel; ++level) {
        indices.push_back(count - 1);
    }
}

LabelStyleData const& LabelPerLevelStyle::getData(std::uint32_t level) const {
    return datas[indices.at(level)].data;
}

LabelStyles::LabelStyles(std::string const& name_)
    : name(name_), defaultStyle(factory::LabelStyleFactory::CreateStyle(MakeDefaultData())) {
    styles.max_load_factor(1.0f);
}

LabelStyleData LabelStyles::MakeDefaultData() {
    font::TextFormat format;
    format.fontName = "";
    format.size = 16;
    format.color = image::Color(0x222222FFu);
    LabelStyleData data;
    data.text.formats.push_back(format);
    return data;
}

void LabelStyles::addStyle(std::uint32_t id, std::shared_ptr<ILabelStyle> const& style) { styles.emplace(id, style); }

std::shared_ptr<ILabelStyle> const& LabelStyles::getStyle(std::uint32_t id) const {
    auto const found = styles.find(id);
    return found != styles.end() ? found->second : defaultStyle;
}

void LabelStylesSet::addStyles(std::shared_ptr<ILabelStyles> const& group) {
    if (!group) {
        return;
    }
    std::string const key = group->getName();
    Guard guard(lock);
    styles.emplace(key, group);
}

std::shared_ptr<ILabelStyles> LabelStylesSet::getStyles(std::string const& key) const {
    Guard guard(lock);
    auto const found = styles.find(key);
    return found != styles.end() ? found->second : defaultStyles;
}

void LabelStylesSet::initialize() {
    auto group = factory::LabelStyleFactory::CreateStyles("default");
    auto icons = std::make_shared<raster::IconManager>();
    icons->initialize();
    Guard guard(lock);
    valid.store(true, std::memory_order_release);
    defaultStyles = std::move(group);
    iconManager = std::move(icons);
}

void LabelStylesSet::release() {
    std::map<std::string, std::shared_ptr<ILabelStyles>> taken;
    {
        Guard guard(lock);
        valid.store(false, std::memory_order_release);
        taken.swap(styles);
    }
}

std::size_t LabelStylesSet::getStylesCount() const {
    Guard guard(lock);
    return styles.size();
}

LabelStyleManager::LabelStyleManager(view::IRenderView const& view_) : view(&view_) {}

void LabelStyleManager::initialize() {
    auto made = factory::LabelStyleFactory::CreateStylesSet();
    made->initialize();
    made->setName("default");
    {
        Guard guard(lock);
        defaultSet = made;
    }
    addStylesSet(made);
}

void LabelStyleManager::release() {
    std::shared_ptr<ILabelStylesSet> last;
    {
        Guard guard(lock);
        last.swap(defaultSet);
    }
    if (last) {
        last->release();
    }
}

void LabelStyleManager::addStylesSet(std::shared_ptr<ILabelStylesSet> const& set) {
    if (!set) {
        return;
    }
    std::string const key = set->getName();
    bool taken = false;
    {
        Guard guard(lock);
        auto const [at, added] = sets.emplace(key, set);
        taken = !added && at->second != set;
    }
    if (taken) {
        // The first set of a name stays (see StyleManager::addStylesSet).
        common::log2Warn(common::kTagCore,
                         "label styles set \"%s\" is already held: the new set of that name is not added",
                         key.c_str());
    }
}

void LabelStyleManager::removeStylesSet(std::string const& name) {
    std::shared_ptr<ILabelStylesSet> removed;
    {
        Guard guard(lock);
        auto const found = sets.find(name);
        if (found != sets.end()) {
            removed = std::move(found->second);
            sets.erase(found);
        }
    }
}

void LabelStyleManager::removeStylesSet(std::shared_ptr<ILabelStylesSet> const& set) {
    if (set) {
        removeStylesSet(set->getName());
    }
}

std::shared_ptr<ILabelStylesSet> LabelStyleManager::getStylesSet(std::string const& name) const {
    Guard guard(lock);
    auto const found = sets.find(name);
    return found != sets.end() ? found->second : defaultSet;
}

std::shared_ptr<ILabelStylesSet> LabelStyleManager::getDefaultStylesSet() const {
    Guard guard(lock);
    return defaultSet;
}

void LabelStyleManager::clear() {
    std::map<std::string, std::shared_ptr<ILabelStylesSet>> taken;
    {
        Guard guard(lock);
        taken.swap(sets);
    }
    for (auto const& [key, set] : taken) {
        set->release();
    }
}

std::size_t LabelStyleManager::getStylesSetCount() const {
    Guard guard(lock);
    return sets.size();
}

}  // namespace varmo::geometry::style
