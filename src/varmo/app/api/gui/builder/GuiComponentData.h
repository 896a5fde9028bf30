#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/image/Color.h"

namespace Json {
class Value;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::app::api::gui {
class GuiBase;
namespace component {
class Bitmap;
class GuiComponentBase;
class GuiComponentLayoutBase;
class NinePatchBitmap;
}
}  // namespace varmo::app::api::gui

namespace varmo::app::api::gui::builder {

// Points around a component.
struct PaddingData {
    std::int32_t marginLeft = 0;
    std::int32_t marginRight = 0;
    std::int32_t marginTop = 0;
    std::int32_t marginBottom = 0;

    // Keys of another type than an integer keep their value.
    void fromJson(Json::Value const& json);
};

// The image pixels of a patch bitmap that do not stretch.
struct StaticArea {
    std::int32_t staticLeft = 10;
    std::int32_t staticRight = 10;
    std::int32_t staticTop = 10;
    std::int32_t staticBottom = 10;

    void fromJson(Json::Value const& json);
};

// One run of a text box.
struct TextData {
    std::string text;
    geometry::font::TextFormat format;

    // "text", "font", "size", "color", "stroke", "strokeColor"; a key that is
    // missing or of another type keeps its value.
    void fromJson(Json::Value const& json);
};

// The description of a component tree, filled by the host side and built on
// the render thread. Records are plain data shared by pointer; building
// never changes them.
class GuiComponentData {
public:
    using Type = std::int32_t;
    using ComponentPtr = std::shared_ptr<component::GuiComponentBase>;
    // Every button made while building a tree, in build order.
    using ButtonList = std::vector<component::GuiComponentBase*>;

    static constexpr Type kImage = 0;
    static constexpr Type kNinePatch = 1;
    static constexpr Type kVerticalLayout = 2;
    static constexpr Type kHorizontalLayout = 3;
    static constexpr Type kButton = 4;
    static constexpr Type kVerticalDivideLine = 5;
    static constexpr Type kHorizontalDivideLine = 6;
    static constexpr Type kText = 7;
    static constexpr Type kTextBox = 8;
    static constexpr Type kAnimatedImage = 9;

    GuiComponentData() = default;
    GuiComponentData(GuiComponentData const&) = default;
    GuiComponentData& operator=(GuiComponentData const&) = default;
    virtual ~GuiComponentData() = default;

    // Makes the component owned by `gui`, fills it, builds the child records
    // and appends every button made to `buttons` (may be null).
    virtual ComponentPtr build(GuiBase* gui, ButtonList* buttons) const = 0;

    // The type number of a name; -1 for any other name (case counts).
    static Type GetType(std::string const& name);
    // A new default record of the type; GetNullData() for any other number.
    static std::shared_ptr<GuiComponentData> CreateComponentData(Type type);
    // One empty bitmap record shared by the whole process.
    static std::shared_ptr<GuiComponentData> const& GetNullData();

    std::string id;
    PaddingData padding;
    LayoutInfo origin;
    LayoutInfo alignment;
    bool layoutExpanding = false;

protected:
    // Origin, alignment, padding and layout expanding: what every record
    // sets first.
    void _fillGuiComponentBase(component::GuiComponentBase& component) const;
};

using GuiComponentDataPtr = std::shared_ptr<GuiComponentData>;

class BitmapData : public GuiComponentData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    std::shared_ptr<image::ImageData> image;
    // Both non-zero fix the size; either 0 leaves it free.
    std::int32_t fixedWidth = 0;
    std::int32_t fixedHeight = 0;
    bool flipY = false;
    GuiComponentDataPtr child;

protected:
    // The image, the flip and the child; not the fixed size.
    void _fillBitmap(component::Bitmap& bitmap, GuiBase* gui, ButtonList* buttons) const;
    void _fillFixedSize(component::GuiComponentBase& component) const;
};

class NinePatchBitmapData : public BitmapData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    StaticArea staticArea;

protected:
    void _fillNinePatch(component::NinePatchBitmap& bitmap, GuiBase* gui, ButtonList* buttons) const;
};

class ThreePatchBitmapData : public BitmapData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    std::int32_t staticLeft = 10;
    std::int32_t staticRight = 10;
};

class ButtonData : public NinePatchBitmapData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    // Only the images of these two are read; without one the button's own
    // image stands in.
    BitmapData pressed;
    BitmapData on;
};

class VerticalLayoutData : public GuiComponentData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    image::Color backgroundColor{0xFFFFFF00u};
    std::vector<GuiComponentDataPtr> children;

protected:
    void _fillLayout(component::GuiComponentLayoutBase& layout, GuiBase* gui, ButtonList* buttons) const;
};

class HorizontalLayoutData : public VerticalLayoutData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;
};

class VerticalDividingLineData : public GuiComponentData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    image::Color lineColor{0xFFFFFFFFu};
    // The host layout's line width, carried with the record; the build
    // draws the line at its own thickness.
    std::int32_t width = 0;
};

class HorizontalDividingLineData : public VerticalDividingLineData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;
};

class TextLabelData : public GuiComponentData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    std::string text;
    geometry::font::TextFormat format;
};

class TextBoxData : public GuiComponentData {
public:
    // The texts joined into one; each format starts at the text box position
    // (characters, line breaks not counted) where its text begins.
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    std::vector<TextData> texts;
};

class AnimationBitmapData : public GuiComponentData {
public:
    ComponentPtr build(GuiBase* gui, ButtonList* buttons) const override;

    std::uint32_t frameInterval = 0;
    std::uint32_t repeatCount = 0;
    std::int32_t fixedWidth = 0;
    std::int32_t fixedHeight = 0;
    GuiComponentDataPtr child;
    std::vector<std::shared_ptr<image::ImageData>> images;
};

// Trees come from the host's objects, never from JSON: both read what they
// are given and answer GetNullData().
GuiComponentDataPtr MakeGuiComponentDatasFromJson(Json::Value const& json);
GuiComponentDataPtr MakeGuiComponentData(std::string const& type, Json::Value const& json);

}  // namespace varmo::app::api::gui::builder
