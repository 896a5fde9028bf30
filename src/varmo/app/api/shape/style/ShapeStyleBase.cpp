#include "varmo/app/api/shape/style/ShapeStyleBase.h"

#include <atomic>
#include <cstdint>

#include "varmo/app/IAppEngine.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace varmo::app::api::shape::style {

std::string MakeStylesName(std::string const& id) {
    static std::atomic<std::uint64_t> serial{0};
    // The serial follows the last '#', so two names can only meet with one
    // serial, which no two objects share.
    return id + "#" + std::to_string(serial.fetch_add(1, std::memory_order_relaxed) + 1);
}

std::shared_ptr<geometry::style::IStyles> BuildShapePalette(
    std::string const& name, std::vector<geometry::style::PerLevelStyleDatas> const& styles, int maxLevel,
    std::vector<geometry::style::DashStyleData> const& dashes, geometry::style::IStylesSet& set) {
    auto palette = geometry::factory::StyleFactory::CreatePalletePerLevelStyles(name, 0, maxLevel, dashes);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        palette->addStyle(static_cast<unsigned int>(i),
                          geometry::builder::StyleBuilder::BuildPerLevelStyle(styles[i], maxLevel));
    }
    palette->build();
    set.addStyles(palette);
    return palette;
}

int MaxMapLevel(IAppEngine const* engine) { return engine ? engine->getAppInfo().maxLevel : AppInfo{}.maxLevel; }

}  // namespace varmo::app::api::shape::style
