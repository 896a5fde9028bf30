#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/style/IPolylineLabelStyle.h"

namespace varmo::app::api::label {

// The engine-side object behind one host wave text, as the bridge reaches it.
class IPolylineLabel {
public:
    virtual ~IPolylineLabel() = default;
    // A new wave text is hidden until shown.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    virtual std::string const& getId() const = 0;
    // The new look shows in a later frame, once built in the background.
    virtual void changeStyle(std::shared_ptr<style::IPolylineLabelStyle> const& style) = 0;
    virtual void changeTextAndStyle(TextLineData const& text,
                                    std::shared_ptr<style::IPolylineLabelStyle> const& style) = 0;
};

}  // namespace varmo::app::api::label
