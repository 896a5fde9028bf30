/*
 * Constructs the label style manager, sets, named groups and single styles behind their
 * interfaces, keeping no reference to what it makes.
 */
#include "varmo/geometry/factory/LabelStyleFactory.h"

#include "varmo/geometry/style/LabelStyles.h"

namespace varmo::geometry::factory {

std::shared_ptr<style::ILabelStyleManager> LabelStyleFactory::CreateStyleManager(view::IRenderView const& view) {
    return std::make_shared<style::LabelStyleManager>(view);
}

std::shared_ptr<style::ILabelStylesSet> LabelStyleFactory::CreateStylesSet() {
    return std::make_shared<style::LabelStylesSet>();
}

std::shared_ptr<style::ILabelStyles> LabelStyleFactory::CreateStyles(std::string const& name) {
    return std::make_shared<style::LabelStyles>(name);
}

std::shared_ptr<style::ILabelStyle> LabelStyleFactory::CreateStyle(style::LabelStyleData const& data) {
    return std::make_shared<style::LabelStyle>(data);
}

// Returns the same interface as CreateStyle, so code that holds a style need not know whether its
// look varies by level.
std::shared_ptr<style::ILabelStyle> LabelStyleFactory::CreatePerLevelStyle(
    style::PerLevelLabelStyleDatas const& datas) {
    return std::make_shared<style::LabelPerLevelStyle>(datas);
}

}  // namespace varmo::geometry::factory
