#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/style/ILabelStyle.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::style {

// One look for every level.
class LabelStyle : public base::object::ObjectBase<ILabelStyle> {
public:
    explicit LabelStyle(LabelStyleData const& data);

    LabelStyleData const& getData(std::uint32_t level) const override;
    std::uint32_t getCount() const override { return 1; }
    PerLevelLabelStyleDatas const& getDatas() const override { return datas; }
    std::vector<std::uint32_t> const& getIndices() const override;

private:
    PerLevelLabelStyleDatas datas;
};

// A look per level range: each entry applies from its level up to the next
// entry's, the first also below it and the last up to level 24.
class LabelPerLevelStyle : public base::object::ObjectBase<ILabelStyle> {
public:
    // An empty list stands for one default look at level 0 (logged).
    explicit LabelPerLevelStyle(PerLevelLabelStyleDatas const& datas);

    LabelStyleData const& getData(std::uint32_t level) const override;
    std::uint32_t getCount() const override { return count; }
    PerLevelLabelStyleDatas const& getDatas() const override { return datas; }
    std::vector<std::uint32_t> const& getIndices() const override { return indices; }

private:
    PerLevelLabelStyleDatas datas;
    std::vector<std::uint32_t> indices;
    std::uint32_t count = 0;
};

class LabelStyles : public base::object::ObjectBase<ILabelStyles> {
public:
    explicit LabelStyles(std::string const& name);

    void addStyle(std::uint32_t id, std::shared_ptr<ILabelStyle> const& style) override;
    std::string const& getName() const override { return name; }
    std::shared_ptr<ILabelStyle> const& getStyle(std::uint32_t id) const override;
    bool hasStyle(std::uint32_t id) const override { return styles.count(id) != 0; }

    // The fallback look: one text format in the default font, size 16,
    // colour 0x222222FF.
    static LabelStyleData MakeDefaultData();

private:
    std::string name;
    std::unordered_map<std::uint32_t, std::shared_ptr<ILabelStyle>> styles;
    std::shared_ptr<ILabelStyle> defaultStyle;
};

class LabelStylesSet : public base::object::ObjectBase<ILabelStylesSet> {
public:
    LabelStylesSet() = default;

    void addStyles(std::shared_ptr<ILabelStyles> const& styles) override;
    std::shared_ptr<ILabelStyles> getStyles(std::string const& name) const override;
    std::shared_ptr<raster::IIconManager> const& getIconManager() const override { return iconManager; }
    void initialize() override;
    void release() override;
    bool isValid() const override { return valid.load(std::memory_order_acquire); }
    void setName(std::string const& name_) override { name = name_; }
    std::string const& getName() const override { return name; }

    std::size_t getStylesCount() const;

private:
    using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;

    std::map<std::string, std::shared_ptr<ILabelStyles>> styles;
    std::shared_ptr<ILabelStyles> defaultStyles;
    std::shared_ptr<raster::IIconManager> iconManager;
    std::string name;
    mutable base::concurrency::Spinlock lock{200};
    std::atomic<bool> valid{false};
};

// Label importers look sets up from content workers while the render thread
// adds and releases them, so the table is guarded and lookups return shared
// pointers by value.
class LabelStyleManager : public base::object::ObjectBase<ILabelStyleManager> {
public:
    explicit LabelStyleManager(view::IRenderView const& view);

    void initialize() override;
    void release() override;
    void addStylesSet(std::shared_ptr<ILabelStylesSet> const& set) override;
    void removeStylesSet(std::string const& name) override;
    void removeStylesSet(std::shared_ptr<ILabelStylesSet> const& set) override;
    std::shared_ptr<ILabelStylesSet> getStylesSet(std::string const& name) const override;
    std::shared_ptr<ILabelStylesSet> getDefaultStylesSet() const override;
    void setExtraStyleScale(float scale) override { extraStyleScale.store(scale, std::memory_order_relaxed); }
    float getExtraStyleScale() const override { return extraStyleScale.load(std::memory_order_relaxed); }
    void clear() override;

    std::size_t getStylesSetCount() const;

private:
    using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;

    std::map<std::string, std::shared_ptr<ILabelStylesSet>> sets;
    std::shared_ptr<ILabelStylesSet> defaultSet;
    // The view the manager was made for; kept in the record, read by nothing.
    [[maybe_unused]] view::IRenderView const* view;
    std::atomic<float> extraStyleScale{1.0f};
    mutable base::concurrency::Spinlock lock{200};
};

}  // namespace varmo::geometry::style
