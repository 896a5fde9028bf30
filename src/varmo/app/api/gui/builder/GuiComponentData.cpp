/*
 * Turns a tree of plain records into a tree of GUI components. Each build makes its component,
 * sets the shared layout fields, then its own content, and recurses into child records, so records
 * must not form a cycle. The same button list travels down the whole recursion: with a list,
 * components that answer taps add themselves to it as raw pointers, while the returned tree holds
 * the ownership. With a null list nothing is gathered and images are built as plain bitmaps.
 * Unknown types and JSON input end at one shared empty bitmap record.
 */
#include "varmo/app/api/gui/builder/GuiComponentData.h"

#include <json/json.h>

#include <map>

#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/app/api/gui/component/Button.h"
#include "varmo/app/api/gui/component/Layout.h"
#include "varmo/app/api/gui/component/NinePatchBitmap.h"
#include "varmo/app/api/gui/component/TextLabel.h"
#include "varmo/common/StringUtils.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui::builder {

namespace {

using component::GuiComponentBase;
using Margin = component::IGuiComponent::Margin;
using Size = component::IGuiComponent::Size;

// A missing key reads as a JSON null, which fails the type test, so the caller's value stays as
// the default. The other read helpers work the same way.
void readInt(Json::Value const& json, char const* key, std::int32_t& out) {
    Json::Value const& value = json[key];
    if (value.isInt()) {
        out = value.asInt();
    }
}

void readUInt(Json::Value const& json, char const* key, std::uint32_t& out) {
    Json::Value const& value = json[key];
    // A negative number is not an unsigned one and leaves the value alone, so -1 never becomes a
    // huge size or stroke.
    if (value.isUInt()) {
        out = value.asUInt();
    }
}

void readString(Json::Value const& json, char const* key, std::string& out) {
    Json::Value const& value = json[key];
    if (value.isString()) {
        out = value.asString();
    }
}

void readColor(Json::Value const& json, char const* key, image::Color& out) {
    Json::Value const& value = json[key];
    if (value.isString()) {
        out = image::Color::ParseStringRGBA(value.asString());
    }
}

// A negative size from the host would turn into a huge unsigned one: only
// two positive values fix the size.
void fixSize(GuiComponentBase& component, std::int32_t width, std::int32_t height) {
    // A pair such as 120 and 0 leaves the component's own sizing in force; one dimension alone is
    // never fixed.
    if (width > 0 && height > 0) {
        component.setFixedSize(Size(static_cast<unsigned int>(width), static_cast<unsigned int>(height)));
        component.setUsingFixedSize(true);
    }
}

// Without an image the size is 0 by 0, so patch margins can be set without a null check at the
// callers.
Size imageSizeOf(component::Bitmap const& component) {
    auto const& image = component.getImage();
    return image ? image->getSize() : Size(0u, 0u);
}

template <class C>
void buildChild(C& parent, GuiComponentDataPtr const& child, GuiBase* gui, GuiComponentData::ButtonList* buttons) {
    // A null child is allowed and leaves the parent without one. The list is handed on, so
    // tappable components deeper in the tree are gathered too.
    if (child) {
        parent.setChild(child->build(gui, buttons));
    }
}

}  // namespace

void PaddingData::fromJson(Json::Value const& json) {
    // JsonCpp allows lookup by key only on an object or null, so other values must be turned away
    // before the reads. The fields then keep what they had.
    if (!json.isObject()) {
        return;
    }
    readInt(json, "marginLeft", marginLeft);
    readInt(json, "marginRight", marginRight);
    readInt(json, "marginTop", marginTop);
    readInt(json, "marginBottom", marginBottom);
}

void StaticArea::fromJson(Json::Value const& json) {
    if (!json.isObject()) {
        return;
    }
    readInt(json, "staticLeft", staticLeft);
    readInt(json, "staticRight", staticRight);
    readInt(json, "staticTop", staticTop);
    readInt(json, "staticBottom", staticBottom);
}

void TextData::fromJson(Json::Value const& json) {
    if (!json.isObject()) {
        return;
    }
    readString(json, "text", text);
    readString(json, "font", format.fontName);
    readUInt(json, "size", format.size);
    readColor(json, "color", format.color);
    readUInt(json, "stroke", format.stroke);
    readColor(json, "strokeColor", format.strokeColor);
}

GuiComponentData::Type GuiComponentData::GetType(std::string const& name) {
    // The map is allocated once and deliberately not freed, so lookups stay valid even while other
    // static objects are being destroyed at exit.
    static std::map<std::string, Type> const& table = *new std::map<std::string, Type>({
        {"image", kImage},
        {"ninepatch", kNinePatch},
        {"verticalLayout", kVerticalLayout},
        {"horizontalLayout", kHorizontalLayout},
        {"button", kButton},
        {"verticalDivideLine", kVerticalDivideLine},
        {"horizontalDivideLine", kHorizontalDivideLine},
        {"text", kText},
        {"textBox", kTextBox},
        {"animatedImage", kAnimatedImage},
    });
    // The match is exact: "textBox" gives kTextBox, while "textbox" gives -1, which
    // CreateComponentData answers with the shared null record.
    auto const found = table.find(name);
    return found == table.end() ? -1 : found->second;
}

std::shared_ptr<GuiComponentData> GuiComponentData::CreateComponentData(Type type) {
    switch (type) {
        case kImage:
            return std::make_shared<BitmapData>();
        case kNinePatch:
            return std::make_shared<NinePatchBitmapData>();
        case kVerticalLayout:
            return std::make_shared<VerticalLayoutData>();
        case kHorizontalLayout:
            return std::make_shared<HorizontalLayoutData>();
        case kButton:
            return std::make_shared<ButtonData>();
        case kVerticalDivideLine:
            return std::make_shared<VerticalDividingLineData>();
        case kHorizontalDivideLine:
            return std::make_shared<HorizontalDividingLineData>();
        case kText:
            return std::make_shared<TextLabelData>();
        case kTextBox:
            return std::make_shared<TextBoxData>();
        case kAnimatedImage:
            return std::make_shared<AnimationBitmapData>();
        default:
            // Unlike the other cases this is not a new record. Filling it in would change the null
            // record for every user in the process, so callers must treat it as read-only.
            return GetNullData();
    }
}

std::shared_ptr<GuiComponentData> const& GuiComponentData::GetNullData() {
    // Held through a pointer that is never deleted, so the returned reference outlives static
    // destruction.
    static std::shared_ptr<GuiComponentData> const& null =
        *new std::shared_ptr<GuiComponentData>(std::make_shared<BitmapData>());
    return null;
}

void GuiComponentData::_fillGuiComponentBase(GuiComponentBase& component) const {
    component.setOrigin(origin);
    component.setAlignment(alignment);
    // Margin takes left, right, top, bottom, the order of the PaddingData fields.
    component.setPadding(Margin(static_cast<float>(padding.marginLeft), static_cast<float>(padding.marginRight),
                                static_cast<float>(padding.marginTop), static_cast<float>(padding.marginBottom)));
    component.enableLayoutExpanding(layoutExpanding);
}

void BitmapData::_fillFixedSize(GuiComponentBase& component) const { fixSize(component, fixedWidth, fixedHeight); }

// The child is built in here, so whatever it adds to the button list lands at this point of the
// caller's sequence: after an image that listed itself on creation, but before a button, which is
// listed at the end of its build.
void BitmapData::_fillBitmap(component::Bitmap& bitmap, GuiBase* gui, ButtonList* buttons) const {
    bitmap.setImage(image);
    bitmap.setFlipY(flipY);
    buildChild(bitmap, child, gui, buttons);
}

namespace {

// A host's GUI (one that gathers its tappable components) answers taps on
// its images too; another GUI's images let taps through.
template <class Plain>
std::shared_ptr<Plain> imageComponent(GuiBase* gui, std::string const& id, int imageType,
                                      GuiComponentData::ButtonList* buttons) {
    if (buttons == nullptr) {
        return std::make_shared<Plain>(gui, id);
    }
    auto tappable = std::make_shared<component::TappableImage>(gui, id, imageType);
    // The list does not own the component. The pointer is good only as long as the built tree is
    // kept, so the holder must clear the list when it lets the tree go.
    buttons->push_back(tappable.get());
    return tappable;
}

// A host's GUI names the animated image, text or layout a tap was on, as it
// does an image; another GUI's let taps through. The pick box of a text or a
// layout is what it draws alone: widened, a text's would take taps on the
// image it lies over and a layout's taps beside the panel.
void catchTapsIn(GuiComponentBase& component, GuiComponentData::ButtonList* buttons, bool widened) {
    if (buttons == nullptr) {
        return;
    }
    component.catchTaps();
    if (!widened) {
        // A zero padding shrinks the pick box to the drawn area; with widened set, the component's
        // own padding is left as it is.
        component.setCollisionAreaPadding(component::IGuiComponent::Rectangle::Zero());
    }
    buttons->push_back(&component);
}

}  // namespace

GuiComponentData::ComponentPtr BitmapData::build(GuiBase* gui, ButtonList* buttons) const {
    auto bitmap = imageComponent<component::Bitmap>(gui, id, 0, buttons);
    _fillGuiComponentBase(*bitmap);
    // Only the plain bitmap and the animated one apply their fixed size; the patch bitmaps and
    // buttons do not.
    _fillFixedSize(*bitmap);
    _fillBitmap(*bitmap, gui, buttons);
    return bitmap;
}

void NinePatchBitmapData::_fillNinePatch(component::NinePatchBitmap& bitmap, GuiBase* gui,
                                         ButtonList* buttons) const {
    _fillGuiComponentBase(bitmap);
    _fillBitmap(bitmap, gui, buttons);
    // Must follow _fillBitmap: the image size is read back from the bitmap, and before the image
    // is set it would be 0 by 0.
    bitmap.setImageStaticMargin(
        imageSizeOf(bitmap),
        Margin(static_cast<float>(staticArea.staticLeft), static_cast<float>(staticArea.staticRight),
               static_cast<float>(staticArea.staticTop), static_cast<float>(staticArea.staticBottom)));
}

GuiComponentData::ComponentPtr NinePatchBitmapData::build(GuiBase* gui, ButtonList* buttons) const {
    auto bitmap =
        imageComponent<component::NinePatchBitmap>(gui, id, component::ButtonBase::kNinePatchImage, buttons);
    _fillNinePatch(*bitmap, gui, buttons);
    return bitmap;
}

GuiComponentData::ComponentPtr ThreePatchBitmapData::build(GuiBase* gui, ButtonList* buttons) const {
    // Made directly, not through imageComponent, so a three-patch image is not put in the button
    // list itself, though its child may be. Top and bottom margins are 0, which leaves only the
    // left and right parts unstretched.
    auto bitmap = std::make_shared<component::ThreePatchBitmap>(gui, id);
    _fillGuiComponentBase(*bitmap);
    _fillBitmap(*bitmap, gui, buttons);
    bitmap->setImageStaticMargin(imageSizeOf(*bitmap),
                                 Margin(static_cast<float>(staticLeft), static_cast<float>(staticRight), 0.0f, 0.0f));
    return bitmap;
}

GuiComponentData::ComponentPtr ButtonData::build(GuiBase* gui, ButtonList* buttons) const {
    // One non-zero side is enough. StaticArea starts with 10 on each side, so a button record is
    // patched unless all four sides are set to 0.
    bool const patched = staticArea.staticLeft != 0 || staticArea.staticRight != 0 || staticArea.staticTop != 0 ||
                         staticArea.staticBottom != 0;
    auto button = std::make_shared<component::Button>(gui, id, patched ? 1 : 0);
    _fillNinePatch(*button, gui, buttons);
    // The fallbacks read the button's own image, which _fillNinePatch has set just above; moved
    // before that call they would pick up no image.
    button->setClickImage(pressed.image ? pressed.image : button->getImage());
    button->setOnImage(on.image ? on.image : button->getImage());
    if (buttons != nullptr) {
        buttons->push_back(button.get());
    }
    return button;
}

void VerticalLayoutData::_fillLayout(component::GuiComponentLayoutBase& layout, GuiBase* gui,
                                     ButtonList* buttons) const {
    _fillGuiComponentBase(layout);
    layout.setBackgroundColor(backgroundColor);
    for (auto const& record : children) {
        // Null entries are skipped without leaving a gap, and the others keep their order in the
        // layout.
        if (record) {
            layout.addChild(record->build(gui, buttons), LayoutInfo::Vertical::Top, LayoutInfo::Horizontal::Left);
        }
    }
    // Where its background shows, a tap is on the layout; a see-through one
    // lets taps through to the map, as the GUI's empty space does.
    if (backgroundColor.getAlpha() > 0) {
        // The default background 0xFFFFFF00 has alpha 0, so a layout left at its defaults is not
        // listed. One that is listed comes after all its descendants, since the children were
        // built first.
        catchTapsIn(layout, buttons, false);
    }
}

GuiComponentData::ComponentPtr VerticalLayoutData::build(GuiBase* gui, ButtonList* buttons) const {
    auto layout = std::make_shared<component::VerticalLayout>(gui, id);
    _fillLayout(*layout, gui, buttons);
    return layout;
}

// The record inherits its fields and filling from the vertical one; only the component class, and
// with it the direction of stacking, differs.
GuiComponentData::ComponentPtr HorizontalLayoutData::build(GuiBase* gui, ButtonList* buttons) const {
    auto layout = std::make_shared<component::HorizontalLayout>(gui, id);
    _fillLayout(*layout, gui, buttons);
    return layout;
}

// The button list is ignored: a dividing line is never gathered for taps.
GuiComponentData::ComponentPtr VerticalDividingLineData::build(GuiBase* gui, ButtonList*) const {
    auto line = std::make_shared<component::VerticalDividingLine>(gui, id);
    _fillGuiComponentBase(*line);
    line->setLineColor(lineColor);
    return line;
}

GuiComponentData::ComponentPtr HorizontalDividingLineData::build(GuiBase* gui, ButtonList*) const {
    auto line = std::make_shared<component::HorizontalDividingLine>(gui, id);
    _fillGuiComponentBase(*line);
    line->setLineColor(lineColor);
    return line;
}

GuiComponentData::ComponentPtr TextLabelData::build(GuiBase* gui, ButtonList* buttons) const {
    auto label = std::make_shared<component::TextLabel>(gui, id);
    _fillGuiComponentBase(*label);
    label->setText(text);
    label->setTextFormat(format);
    catchTapsIn(*label, buttons, false);
    return label;
}

GuiComponentData::ComponentPtr TextBoxData::build(GuiBase* gui, ButtonList* buttons) const {
    auto box = std::make_shared<component::TextBox>(gui, id);
    _fillGuiComponentBase(*box);
    std::string joined;
    // The positions of the text joined so far, as the box will count them,
    // kept as the texts are appended: counting the whole joined text again
    // for each text would cost its length times the number of texts. A line
    // break split over two texts ("\r" ending one, "\n" starting the next)
    // is one break there too, so the "\r" counted with the first is taken
    // back.
    unsigned int position = 0;
    for (auto const& entry : texts) {
        // Each format is set at the position where its text begins: for "Main" followed by "St"
        // the formats go to 0 and 4.
        box->setTextFormat(position, entry.format);
        // Positions are counted on the UTF-16 form. The UTF-8 text has more bytes than characters
        // once a letter is not ASCII, and a byte count would push later formats too far along.
        std::wstring const part = common::StringUtils::Utf8ToUtf16(entry.text);
        // The test looks at the end of the joined text, not at the previous entry, so an empty
        // text between "\r" and "\n" does not hide the split break. The check on position keeps
        // the unsigned count from wrapping below 0.
        if (!joined.empty() && joined.back() == '\r' && !part.empty() && part.front() == L'\n' && position > 0) {
            --position;
        }
        position += component::TextBox::PositionCount(part);
        joined += entry.text;
    }
    box->setText(joined);
    catchTapsIn(*box, buttons, false);
    return box;
}

GuiComponentData::ComponentPtr AnimationBitmapData::build(GuiBase* gui, ButtonList* buttons) const {
    auto bitmap = std::make_shared<component::AnimationBitmap>(gui, id);
    _fillGuiComponentBase(*bitmap);
    // This record does not derive from BitmapData, so it calls the shared helper with its own
    // width and height; the rule of two positive values is the same.
    fixSize(*bitmap, fixedWidth, fixedHeight);
    bitmap->setAnimation(images);
    bitmap->setRepeatCount(repeatCount);
    bitmap->setFrameInterval(frameInterval);
    buildChild(*bitmap, child, gui, buttons);
    // Listed after its child, unlike a still image, and with its pick box padding kept.
    catchTapsIn(*bitmap, buttons, true);
    return bitmap;
}

GuiComponentDataPtr MakeGuiComponentDatasFromJson(Json::Value const& json) {
    std::string type;
    // A value that is not an object leaves the type empty instead of failing in the lookup.
    if (json.isObject()) {
        readString(json, "type", type);
    }
    return MakeGuiComponentData(type, json);
}

GuiComponentDataPtr MakeGuiComponentData(std::string const&, Json::Value const&) {
    // The answer is a real record, not a null pointer, so a caller can build it at once and gets
    // an empty bitmap component.
    return GuiComponentData::GetNullData();
}

}  // namespace varmo::app::api::gui::builder
