#pragma once

#include <memory>
#include <string>

#include "varmo/geometry/style/LabelStyleData.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::style {
class ILabelStyle;
class ILabelStyles;
class ILabelStylesSet;
class ILabelStyleManager;
}  // namespace varmo::geometry::style

namespace varmo::geometry::factory {

// Makes the label style objects; each call constructs one object.
class LabelStyleFactory {
public:
    static std::shared_ptr<style::ILabelStyleManager> CreateStyleManager(view::IRenderView const& view);
    static std::shared_ptr<style::ILabelStylesSet> CreateStylesSet();
    // With its default style.
    static std::shared_ptr<style::ILabelStyles> CreateStyles(std::string const& name);
    // One look for every level.
    static std::shared_ptr<style::ILabelStyle> CreateStyle(style::LabelStyleData const& data);
    static std::shared_ptr<style::ILabelStyle> CreatePerLevelStyle(style::PerLevelLabelStyleDatas const& datas);
};

}  // namespace varmo::geometry::factory
