#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncComponentInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/IPolylineLabel.h"
#include "varmo/app/api/label/PolylineLabelData.h"
#include "varmo/app/api/label/component/IPolylineLabelComponents.h"

namespace varmo::physics::label {
class ILabel;
namespace policy {
class ILabelPolicy;
}
}  // namespace varmo::physics::label
namespace varmo::app::api::label {

// The engine-side object behind one host wave text. Its record and shown
// state outlive every rebuild of its render components.
class API_PolylineLabel : public ApiObjectBase<IApiObject>, public IPolylineLabel {
public:
    using Components = component::IPolylineLabelComponents;

    API_PolylineLabel(IAppEngine* engine, view::IRenderView* view, InternalPolylineLabelData const& data);

    void show() override;
    void hide() override;
    bool isShow() const override { return _shown; }
    std::string const& getId() const override { return _data.id; }
    void changeStyle(std::shared_ptr<style::IPolylineLabelStyle> const& style) override;
    void changeTextAndStyle(TextLineData const& text, std::shared_ptr<style::IPolylineLabelStyle> const& style) override;

    // Hands the drawn label to `policy` when shown, enabled and at or above
    // the look's minimum level.
    void extractLabel(physics::label::policy::ILabelPolicy* policy, std::int32_t level);
    // The label extractLabel would hand over at `level`, or null.
    physics::label::ILabel* handOverLabel(std::int32_t level);

    InternalPolylineLabelData const& getLabelData() const { return _data; }
    std::shared_ptr<Components> const& getComponents() const { return _components; }
    AsyncComponentInitializer<Components> const& getComponentInitializer() const { return _componentInitializer; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<Components> _createLabelComponents(InternalPolylineLabelData const& data) const;
    void _change(InternalPolylineLabelData const& data, bool newText);
    void _needDrawing() const;

    InternalPolylineLabelData _data;
    std::shared_ptr<Components> _components;
    AsyncComponentInitializer<Components> _componentInitializer;
    bool _shown = false;
};

}  // namespace varmo::app::api::label
