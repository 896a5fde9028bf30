/*
 * Puts a badge image on the icon of a drawn point label and takes it off again. Initialisation
 * prepares the image, composing the text lines over it when there are some, and wraps it in the
 * geometry badge that the other methods add, place and remove. The badge sits on the icon only
 * while it is both shown and enabled, so show and hide check the enabled state, and enabling and
 * disabling check the shown flag. A label has to be set before the badge is enabled, because
 * adding does nothing without one.
 */
#include "varmo/app/api/label/API_Badge.h"

#include <stdexcept>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::label {

namespace {

using Vector2 = math::algebra::Vector2T<float, float>;

// Pixels; an absent image measures 0 x 0.
Vector2 sizeOf(image::ImageData const* image) {
    if (image == nullptr) {
        return {0.0f, 0.0f};
    }
    auto const& size = image->getSize();
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

}  // namespace

API_Badge::API_Badge(IAppEngine* engine, view::IRenderView* view, BadgeData const& data,
                     BadgeDynamicTextData const& texts)
    : ApiObjectBase<IApiObject>(engine, view, data.id), _data(data), _dynamicLines(texts.lines) {}

void API_Badge::show() {
    if (_shown) {
        return;
    }
    _shown = true;
    // While disabled only the flag changes; _doEnable reads it later and adds the badge then.
    if (isEnable()) {
        _addToIcon();
    }
}

void API_Badge::hide() {
    if (!_shown) {
        return;
    }
    _shown = false;
    if (isEnable()) {
        _removeFromIcon();
    }
}

void API_Badge::setOffset(Vector2 const& offset) {
    // Stored in every case: _addToIcon works out the placement from it again before each add.
    _data.offset = offset;
    if (_shown && isEnable()) {
        _doUpdateOffset();
        _needDrawing();
    }
}

void API_Badge::_doInitialize() {
    geometry::label::badge::BadgeData record;
    record.id = _data.id;
    record.zOrder = _data.zOrder;
    // Label pages and the badge text compositing take RGBA8888 only; a host
    // badge may be opaque RGB.
    _data.image = image::PixelFormatConverter::AsRGBA(_data.image);
    if (!_dynamicLines.empty()) {
        geometry::builder::PointLabelBuilder::TextLines lines;
        lines.reserve(_dynamicLines.size());
        for (auto const& line : _dynamicLines) {
            lines.push_back(line.toGeometryData());
        }
        geometry::builder::PointLabelBuilder::TextFormats formats;
        formats.reserve(_data.textLineStyles.size());
        for (auto const& style : _data.textLineStyles) {
            formats.push_back(style.toGeometryData());
        }
        auto const* view = getRenderView();
        if (view == nullptr) {
            throw std::logic_error("a badge with text needs its view");
        }
        // Throws for a style index past the styles: the base logs the badge
        // as failed and it never reaches an icon.
        _data.image = geometry::builder::PointLabelBuilder::MakeBadgeTextImages(*view, _data.image, lines,
                                                                                formats, 1.0f);
    }
    // Taken after the composing step, so the drawn badge carries the text. _data.image keeps the
    // same picture, whose size _doUpdateOffset centres by.
    record.image = _data.image;
    _geometryBadge = geometry::factory::LabelFactory::CreateBadge(record);
}

void API_Badge::_doEnable() {
    if (_shown) {
        _addToIcon();
    }
}

void API_Badge::_doDisable() {
    if (_shown) {
        // _shown stays set, so the next enable puts the badge back.
        _removeFromIcon();
    }
}

void API_Badge::_addToIcon() {
    if (_label == nullptr || !_geometryBadge) {
        return;
    }
    // Placed anew on each add, since the label set for this enable may have an icon of another
    // size or origin.
    _doUpdateOffset();
    _label->getIcon().addBadge(_geometryBadge);
    _needDrawing();
}

void API_Badge::_removeFromIcon() {
    // A badge that never made its drawn badge was never added: removing by
    // id would take another badge of the same id off the icon.
    if (_label == nullptr || !_geometryBadge) {
        return;
    }
    _label->getIcon().removeBadge(_data.id);
    _needDrawing();
}

void API_Badge::_doUpdateOffset() {
    if (_label == nullptr || !_geometryBadge) {
        return;
    }
    auto const& icon = _label->getConstIcon();
    auto const iconImage = icon.getImage();
    Vector2 const iconSize = sizeOf(iconImage.get());
    Vector2 const& origin = icon.getOrigin();
    Vector2 const badgeSize = sizeOf(_data.image.get());
    // Offset and origin are fractions of the icon's size. With a 40 x 40 icon, origin (0.5, 0.5),
    // a 10 x 10 badge and offset (1, 0), x is 40 - 20 - 5 = 15 and y is 0 - 20 - 5 = -25.
    _geometryBadge->setOffset(
        Vector2(_data.offset.x * iconSize.x - origin.x * iconSize.x - 0.5f * badgeSize.x,
                _data.offset.y * iconSize.y - origin.y * iconSize.y - 0.5f * badgeSize.y));
}

void API_Badge::_needDrawing() const { RedrawLabels(getEngine(), getRenderView()); }

}  // namespace varmo::app::api::label
