/*
 * Turns a tree of host GUI components into the builder records the engine takes.
 * convertGuiComponent is the entry and the point of recursion: it lets convertByType choose a
 * converter from the component's type, then adds the ID, padding, alignment and origin that the
 * converters leave unset. Images, buttons, animated images and layouts call it again for what they
 * contain, so records are completed from the leaves up. A component without a record comes back as
 * null, which a layout skips and an image keeps as an empty child. The one thing shared between
 * calls is a nesting count per thread, which stops trees that loop.
 */
#include "varmo/bridge/managers/GuiComponentConverter.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/managers/HostText.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::bridge {

namespace builder = app::api::gui::builder;
using app::api::gui::LayoutInfo;
using DataPtr = GuiComponentConverter::DataPtr;

namespace {

// The low 32 bits, as the records' 32-bit fields take a host's 64-bit value.
std::int32_t lowBits(std::int64_t value) {
    // Going through unsigned types makes this a plain cut of the upper bits: 4294967297 becomes 1,
    // 4294967295 becomes -1, and -1 stays -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}
// With both overloads present a plain int argument converts equally well to either and does not
// compile, so callers hand over the 64-bit value itself.
std::int32_t lowBits(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The host-image road gives opaque images as RGB, but a GUI packs only
// RGBA bitmaps into its texture and would leave them out: every GUI image
// goes in as RGBA.
ImageDataPtr imageOf(platform::ImagePtr const& image, std::string const& viewName,
                     MapAppModule const* appModule) {
    return appModule != nullptr
               ? image::PixelFormatConverter::AsRGBA(appModule->getImageData(image, viewName))
               : nullptr;
}

// A text part into a record's text and format; the emoji flag is the
// caller's. The text is taken as the host gave it: takeTexts makes it what
// the engine takes.
void fillTextPart(sdk::GuiText const& text, std::int64_t index, std::string& target,
                  geometry::font::TextFormat& format) {
    target = text.text(index);
    // A part without a style keeps the default format of its record; its text is already in place
    // by then.
    auto const style = text.textStyle(index);
    if (!style) {
        return;
    }
    format.fontName = style->font();
    format.size = static_cast<std::uint32_t>(style->fontSize());
    format.color = EngineInterface::uiColorToNative(style->fontColor());
    format.stroke = static_cast<std::uint32_t>(style->strokeThickness());
    format.strokeColor = EngineInterface::uiColorToNative(style->strokeColor());
}

// The parts of a GUI text as the engine takes them: no more characters than
// a text may have (cut before the rest of the text is read again) and each
// malformed sequence replaced.
void takeTexts(sdk::GuiText const& text, std::vector<std::string*> const& parts) {
    // The pointers reach into the record being built, so both steps change its strings in place.
    // Capping needs all the parts at once, while the check for malformed sequences goes part by
    // part.
    geometry::font::capTextParts(parts);
    // The index goes into the warning, counted from 0: a malformed second text is reported as
    // "part 1".
    for (std::size_t i = 0; i < parts.size(); ++i) {
        *parts[i] = hostText(std::move(*parts[i]), "GUI text", text.componentId(), "part " + std::to_string(i));
    }
}

// The fields of a stretchable image (a nine-patch bitmap or a button):
// image, size (the image's when either side is 0), static area and child.
void fillStretchable(builder::NinePatchBitmapData& record, sdk::GuiImage const& image,
                     std::string const& viewName, MapAppModule const* appModule) {
    // The image comes first because the size below may have to be read from it.
    record.image = imageOf(image.image(), viewName, appModule);
    auto const size = image.imageSize();
    // The sizes are cut before they are tested, so a width of 4294967296 has low bits of 0 and
    // counts as not given. One side of 0 also discards the other: 100 x 0 with an image of 64 x 32
    // gives 64 x 32, not 100 x 32.
    std::int32_t const width = lowBits(size.width);
    std::int32_t const height = lowBits(size.height);
    if (width != 0 && height != 0) {
        record.fixedWidth = width;
        record.fixedHeight = height;
    } else if (record.image) {
        // Without image data there is nothing to take the size from: 0 x 0.
        record.fixedWidth = static_cast<std::int32_t>(record.image->getWidth());
        record.fixedHeight = static_cast<std::int32_t>(record.image->getHeight());
    } else {
        record.fixedWidth = 0;
        record.fixedHeight = 0;
    }
    auto const insets = image.imageStretch();
    record.staticArea.staticLeft = lowBits(insets.left);
    record.staticArea.staticRight = lowBits(insets.right);
    record.staticArea.staticTop = lowBits(insets.top);
    record.staticArea.staticBottom = lowBits(insets.bottom);
    // The child takes the full entry point rather than a converter of its kind, so it gets its own
    // ID and padding and counts towards the nesting depth. No child gives a null record without a
    // warning.
    record.child = GuiComponentConverter::convertGuiComponent(image.child().get(), viewName, appModule);
}

// Makes a new line on each call, so no two places in a layout's list share one record. The record
// type is a parameter because both kinds of line are filled the same way.
template <class Record>
std::shared_ptr<Record> dividingLineOf(sdk::GuiLayout const& layout) {
    auto line = std::make_shared<Record>();
    line->lineColor = EngineInterface::uiColorToNative(layout.splitLineColor());
    line->width = lowBits(layout.splitLineWidth());
    return line;
}

// One cast covers both kinds of line as long as the horizontal record derives from the vertical
// one; a line type outside that family would need its own test here. A null record gives false.
bool isDividingLine(builder::GuiComponentData const* record) {
    return dynamic_cast<builder::VerticalDividingLineData const*>(record) != nullptr;
}

// How deep the conversion running on this thread is: only a loop made
// through a group's own list nests without end.
thread_local int conversionDepth = 0;

// Counts one level for as long as it lives, so every way out of a conversion, an exception
// included, takes its level off again. A level left behind would shorten the depth allowed to all
// later conversions on the thread. Copying is deleted because a copy would count down without
// having counted up.
struct DepthGuard {
    DepthGuard() { ++conversionDepth; }
    ~DepthGuard() { --conversionDepth; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;
};

// The type number is only what the component says of itself, so the cast checks that the object
// really is of the class the converter reads. A mismatch gives null, which convertGuiComponent
// reports and leaves out. The callback runs before this returns, so the callers' lambdas may
// capture by reference.
template <class Component, class Convert>
DataPtr convertAs(sdk::GuiComponentBase const& component, Convert convert) {
    auto const* const typed = dynamic_cast<Component const*>(&component);
    return typed != nullptr ? convert(*typed) : nullptr;
}

DataPtr convertByType(sdk::GuiComponentBase const& component, std::string const& viewName,
                      MapAppModule const* appModule) {
    // Compared as 64-bit numbers, so a value outside the enumeration reaches the default branch
    // like any other unknown type.
    switch (static_cast<std::int64_t>(component.type())) {
        // Both text types share a converter that goes by the number of parts, not by the type: a
        // MultiText with one part still becomes a label.
        case static_cast<std::int64_t>(sdk::GuiComponentType::Text):
        case static_cast<std::int64_t>(sdk::GuiComponentType::MultiText):
            return convertAs<sdk::GuiText>(component, [](sdk::GuiText const& text) {
                return GuiComponentConverter::convertGuiText(text);
            });
        // Both image types go to one converter, which looks at the type again to choose between a
        // plain and a stretchable record.
        case static_cast<std::int64_t>(sdk::GuiComponentType::Image):
        case static_cast<std::int64_t>(sdk::GuiComponentType::StretchImage):
            return convertAs<sdk::GuiImage>(component, [&](sdk::GuiImage const& image) {
                return GuiComponentConverter::convertGuiImage(image, viewName, appModule);
            });
        case static_cast<std::int64_t>(sdk::GuiComponentType::Button):
            return convertAs<sdk::GuiButton>(component, [&](sdk::GuiButton const& button) {
                return GuiComponentConverter::convertGuiButton(button, viewName, appModule);
            });
        case static_cast<std::int64_t>(sdk::GuiComponentType::AnimatedImage):
            return convertAs<sdk::GuiAnimatedImage>(component, [&](sdk::GuiAnimatedImage const& image) {
                return GuiComponentConverter::convertGuiAnimatedImage(image, viewName, appModule);
            });
        case static_cast<std::int64_t>(sdk::GuiComponentType::VerticalLayout):
        case static_cast<std::int64_t>(sdk::GuiComponentType::HorizontalLayout):
            // A bare component or group says it is a row but has no layout
            // properties to read.
            return convertAs<sdk::GuiLayout>(component, [&](sdk::GuiLayout const& layout) {
                return GuiComponentConverter::convertGuiLayout(layout, viewName, appModule);
            });
        default:
            return nullptr;
    }
}

}  // namespace

// Works only while the host's enumerations and the engine's use the same numbers, since the values
// are cast and not mapped. The vertical value comes first in LayoutInfo.
LayoutInfo GuiComponentConverter::layoutOf(sdk::GuiAlignment alignment) {
    return {static_cast<LayoutInfo::Vertical>(lowBits(static_cast<std::int64_t>(alignment.vAlign))),
            static_cast<LayoutInfo::Horizontal>(lowBits(static_cast<std::int64_t>(alignment.hAlign)))};
}

DataPtr GuiComponentConverter::convertGuiComponent(sdk::GuiComponentBase const* component,
                                                   std::string const& viewName,
                                                   MapAppModule const* appModule) {
    if (component == nullptr) {
        return nullptr;
    }
    // The count covers the conversions already open, so a root is tested at 0 and 256 nested
    // levels convert; the 257th is dropped. The test stands before the guard, so a refused
    // component adds no level.
    if (conversionDepth >= kMaxDepth) {
        common::log2Warn(common::kTagBridge, "GUI component %s (%s) nests deeper than %d: left out",
                         component->componentId().c_str(), viewName.c_str(), kMaxDepth);
        return nullptr;
    }
    // Has to live across the next call, where the children are converted, and is released when
    // this function returns.
    DepthGuard const depth;
    DataPtr record = convertByType(*component, viewName, appModule);
    // Only an unlisted type or a failed cast gets here, since the converters themselves return a
    // record in every case. None of the component's children have been visited at this point.
    if (!record) {
        common::log2Warn(
            common::kTagBridge, "GUI component %s (%s) of type %lld has no engine record: left out",
            component->componentId().c_str(), viewName.c_str(), static_cast<long long>(component->type()));
        return nullptr;
    }
    // After the kind's own conversion: children are filled before their
    // parents.
    record->id = component->componentId();
    auto const padding = component->padding();
    record->padding.marginLeft = padding.left;
    record->padding.marginRight = padding.right;
    record->padding.marginTop = padding.top;
    record->padding.marginBottom = padding.bottom;
    record->alignment = layoutOf(component->align());
    record->origin = layoutOf(component->origin());
    return record;
}

DataPtr GuiComponentConverter::convertGuiText(sdk::GuiText const& text) {
    // A count of 0 skips the fill and leaves an empty label with its default format.
    if (text.textCount() < 2) {
        auto label = std::make_shared<builder::TextLabelData>();
        if (text.textCount() == 1) {
            fillTextPart(text, 0, label->text, label->format);
            takeTexts(text, {&label->text});
        }
        // Set whether or not there is a part, and only on a label: the parts of a text box keep
        // the default of their format.
        label->format.useEmoji = true;
        return label;
    }
    auto box = std::make_shared<builder::TextBoxData>();
    box->texts.reserve(static_cast<std::size_t>(text.textCount()));
    for (std::int64_t i = 0; i < text.textCount(); ++i) {
        builder::TextData part;
        fillTextPart(text, i, part.text, part.format);
        box->texts.push_back(std::move(part));
    }
    // Gathered only after the last push_back, because growth of box->texts would move the strings
    // and leave earlier pointers dangling.
    std::vector<std::string*> parts;
    for (auto& part : box->texts) {
        parts.push_back(&part.text);
    }
    takeTexts(text, parts);
    return box;
}

DataPtr GuiComponentConverter::convertGuiImage(sdk::GuiImage const& image, std::string const& viewName,
                                               MapAppModule const* appModule) {
    if (image.type() != sdk::GuiComponentType::Image) {
        auto stretchable = std::make_shared<builder::NinePatchBitmapData>();
        fillStretchable(*stretchable, image, viewName, appModule);
        return stretchable;
    }
    auto bitmap = std::make_shared<builder::BitmapData>();
    bitmap->image = imageOf(image.image(), viewName, appModule);
    // Unlike in fillStretchable, a side of 0 is not replaced by the image's own size.
    bitmap->fixedWidth = lowBits(image.imageSize().width);
    bitmap->fixedHeight = lowBits(image.imageSize().height);
    bitmap->child = convertGuiComponent(image.child().get(), viewName, appModule);
    return bitmap;
}

DataPtr GuiComponentConverter::convertGuiButton(sdk::GuiButton const& button, std::string const& viewName,
                                                MapAppModule const* appModule) {
    auto record = std::make_shared<builder::ButtonData>();
    fillStretchable(*record, button, viewName, appModule);
    // Without a pressed image the pressed part keeps its defaults. With one, its size is taken as
    // given, without the fallback that the normal image has: 0 stays 0.
    if (button.pressedImage()) {
        record->pressed.image = imageOf(button.pressedImage(), viewName, appModule);
        record->pressed.fixedWidth = lowBits(button.pressedImageSize().width);
        record->pressed.fixedHeight = lowBits(button.pressedImageSize().height);
    }
    return record;
}

DataPtr GuiComponentConverter::convertGuiLayout(sdk::GuiLayout const& layout, std::string const& viewName,
                                                MapAppModule const* appModule) {
    bool const vertical = layout.type() == sdk::GuiComponentType::VerticalLayout;
    // The horizontal record is held through a pointer to the vertical one it derives from, so the
    // loop below fills either. The object itself stays horizontal.
    std::shared_ptr<builder::VerticalLayoutData> record =
        vertical ? std::make_shared<builder::VerticalLayoutData>()
                 : std::make_shared<builder::HorizontalLayoutData>();
    record->backgroundColor = EngineInterface::uiColorToNative(layout.bgColor());
    auto const& children = layout.children();
    for (auto const& child : children) {
        auto converted = convertGuiComponent(child.get(), viewName, appModule);
        // Skipped before a line is added, so a child dropped in the middle leaves no double line:
        // A, a dropped child, C gives A, line, C.
        if (!converted) {
            continue;
        }
        record->children.push_back(std::move(converted));
        // By identity: a list ending in the same object twice has no line
        // after either.
        if (layout.showSplitLine() && child != children.back()) {
            record->children.push_back(vertical
                                           ? dividingLineOf<builder::VerticalDividingLineData>(layout)
                                           : dividingLineOf<builder::HorizontalDividingLineData>(layout));
        }
    }
    // Children left out at the end would leave a line with nothing after it.
    if (!record->children.empty() && isDividingLine(record->children.back().get())) {
        // For a list of A and a dropped child the loop leaves A, line, and this takes the line off
        // again. No component type converts to a dividing line, so a line found at the end was put
        // there by the loop and is not a host's child.
        record->children.pop_back();
    }
    return record;
}

DataPtr GuiComponentConverter::convertGuiAnimatedImage(sdk::GuiAnimatedImage const& image,
                                                       std::string const& viewName,
                                                       MapAppModule const* appModule) {
    auto record = std::make_shared<builder::AnimationBitmapData>();
    record->images.reserve(image.images().size());
    for (auto const& frame : image.images()) {
        // A frame without image data still takes its place as a null entry, so the frames after it
        // keep their positions in the sequence.
        record->images.push_back(imageOf(frame, viewName, appModule));
    }
    record->fixedWidth = lowBits(image.imageSize().width);
    record->fixedHeight = lowBits(image.imageSize().height);
    record->child = convertGuiComponent(image.child().get(), viewName, appModule);
    record->frameInterval = static_cast<std::uint32_t>(image.duration());
    record->repeatCount = static_cast<std::uint32_t>(image.playCount());
    return record;
}

}  // namespace varmo::bridge
