#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/geometry/style/LabelStyleData.h"

namespace varmo::geometry::raster {
class IIconManager;
}

namespace varmo::geometry::style {

// How a label looks at each map level.
class ILabelStyle : public base::object::IObject {
public:
    // Throws std::out_of_range for a level past the style's index table.
    virtual LabelStyleData const& getData(std::uint32_t level) const = 0;
    virtual std::uint32_t getCount() const = 0;
    virtual PerLevelLabelStyleDatas const& getDatas() const = 0;
    // The entry index of each level, from level 0.
    virtual std::vector<std::uint32_t> const& getIndices() const = 0;
};

// Label styles by numeric category id, with a built-in fallback style.
class ILabelStyles : public base::object::IObject {
public:
    // The first style of an id stays.
    virtual void addStyle(std::uint32_t id, std::shared_ptr<ILabelStyle> const& style) = 0;
    virtual std::string const& getName() const = 0;
    // The style of that id, else the default style.
    virtual std::shared_ptr<ILabelStyle> const& getStyle(std::uint32_t id) const = 0;
    // Whether a style was added under that id (getStyle falls back otherwise).
    virtual bool hasStyle(std::uint32_t id) const = 0;
};

// The label styles groups of one style document, by name, with its icons.
// Filled on content workers and read on the render thread: the group table
// is guarded, and lookups hand out shared pointers by value.
class ILabelStylesSet : public base::object::IObject {
public:
    // The first group of a name stays.
    virtual void addStyles(std::shared_ptr<ILabelStyles> const& styles) = 0;
    // The group of that name, else the "default" group.
    virtual std::shared_ptr<ILabelStyles> getStyles(std::string const& name) const = 0;
    virtual std::shared_ptr<raster::IIconManager> const& getIconManager() const = 0;
    virtual void initialize() = 0;
    // Drops the groups; the "default" group and the icons stay.
    virtual void release() = 0;
    virtual bool isValid() const = 0;
    virtual void setName(std::string const& name) = 0;
    virtual std::string const& getName() const = 0;
};

// A view's label styles sets by name, always with one called "default", and
// the scale that style documents are built with. Looked up from content
// workers while the render thread changes it.
class ILabelStyleManager : public base::object::IObject {
public:
    // Makes, initialises and registers the "default" set.
    virtual void initialize() = 0;
    // Releases and forgets the default set; the table stays as it is.
    virtual void release() = 0;
    // The first set of a name stays.
    virtual void addStylesSet(std::shared_ptr<ILabelStylesSet> const& set) = 0;
    // Neither removal releases the set.
    virtual void removeStylesSet(std::string const& name) = 0;
    virtual void removeStylesSet(std::shared_ptr<ILabelStylesSet> const& set) = 0;
    // The set of that name, else the "default" set (empty before initialize).
    virtual std::shared_ptr<ILabelStylesSet> getStylesSet(std::string const& name) const = 0;
    virtual std::shared_ptr<ILabelStylesSet> getDefaultStylesSet() const = 0;
    virtual void setExtraStyleScale(float scale) = 0;
    virtual float getExtraStyleScale() const = 0;
    // Releases every set in name order and forgets them.
    virtual void clear() = 0;
};

}  // namespace varmo::geometry::style
