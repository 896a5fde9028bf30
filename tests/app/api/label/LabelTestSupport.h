#pragma once

#include <memory>

#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/label/style/PolylineLabelStyle.h"

namespace varmo::test::label {

// An engine for its device description and a render view without a device:
// what style sets read.
struct StyleRig {
    // The class the label manager picks: one entry at level 0 is fixed,
    // anything else per level.
    template <class Fixed, class PerLevel, class Datas>
    std::shared_ptr<app::api::IApiObject> make(Datas const& datas) {
        std::shared_ptr<app::api::IApiObject> style;
        if (datas.datas.size() == 1 && datas.datas.front().level == 0) {
            style = std::make_shared<Fixed>(&engine, &view, datas);
        } else {
            style = std::make_shared<PerLevel>(&engine, &view, datas);
        }
        style->initialize();
        return style;
    }
    std::shared_ptr<app::api::label::style::IPointLabelStyle> makePoint(
        app::api::label::style::PointLabelStyleDatas const& datas) {
        return std::dynamic_pointer_cast<app::api::label::style::IPointLabelStyle>(
            make<app::api::label::style::PointLabelStyle, app::api::label::style::PerLevelPointLabelStyle>(
                datas));
    }
    std::shared_ptr<app::api::label::style::IPolylineLabelStyle> makePolyline(
        app::api::label::style::PolylineLabelStyleDatas const& datas) {
        return std::dynamic_pointer_cast<app::api::label::style::IPolylineLabelStyle>(
            make<app::api::label::style::PolylineLabelStyle,
                 app::api::label::style::PerLevelPolylineLabelStyle>(datas));
    }

    ScopedTempDir dir{"label-style"};
    TestEngine engine{dir.path(), dir.path()};
    TestRenderView view;
};

}  // namespace varmo::test::label
