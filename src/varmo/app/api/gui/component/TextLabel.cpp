/*
 * Renders text into a component's own bitmap and draws that bitmap as one quad. A label keeps one
 * text field with one format; a box keeps its text as lines, with formats keyed by character
 * position, and makes a new field for each run of one format at every rebuild. The text and format
 * setters only store and mark the bitmap dirty. The bitmap pass then measures, sets _size and
 * creates _image, and the vertex pass places a quad of that _size, so the bitmap pass has to come
 * first. Without a font manager no glyphs are drawn.
 */
#include "varmo/app/api/gui/component/TextLabel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui::component {

namespace {

using geometry::font::TextField;
using geometry::font::TextFormat;
using geometry::serialization::PrimitiveData;
using Vector2 = IGuiComponent::Vector2;

// Returns null without an owner, an engine or a font manager, so callers have to check the result.
std::shared_ptr<TextField> makeField(GuiBase* owner) {
    auto* engine = owner != nullptr ? owner->getEngine() : nullptr;
    if (engine == nullptr || !engine->getFontManager()) {
        return nullptr;
    }
    return std::make_shared<TextField>(engine->getFontManager());
}

// Text bitmaps are drawn one texel to one pixel, so the quad samples the
// packed rectangle edge to edge.
void fillTextQuad(GuiComponentBase::ByteArrayPtr const& vertexData, Vector2 const& min, Vector2 const& max,
                  IGuiComponent::Rectangle const& rect, Vector2 const& atlasSize, float alpha) {
    // An atlas size of zero counts as 1 so that the divisions stay finite.
    float const w = atlasSize.x > 0.0f ? atlasSize.x : 1.0f;
    float const h = atlasSize.y > 0.0f ? atlasSize.y : 1.0f;
    PrimitiveData::FillSpriteQuadVertices(
        vertexData, PrimitiveData::Vector4(0.0f, 0.0f, 0.0f, alpha), min, max,
        {static_cast<float>(rect.x) / w, static_cast<float>(rect.y) / h},
        {static_cast<float>(rect.x + rect.width) / w, static_cast<float>(rect.y + rect.height) / h});
}

std::shared_ptr<image::ImageData> newTextBitmap(Vector2 const& size) {
    // Negative sizes are raised to 0 first, since casting a float of -1 or below to unsigned is
    // undefined. Fractions are cut off: 10.7 gives 10 pixels.
    auto const width = static_cast<unsigned int>(std::max(size.x, 0.0f));
    auto const height = static_cast<unsigned int>(std::max(size.y, 0.0f));
    return std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
}

constexpr std::uint32_t kClearWhite = 0xFFFFFF00u;

// Every line break ends a line, so blank lines stay; what follows the last
// break is a line only when it holds text.
std::vector<std::wstring> splitLines(std::wstring const& text) {
    // "a\n\nb\n" gives "a", a blank line and "b"; "\n" alone gives one blank line, and empty text
    // gives no line.
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

}  // namespace

TextLabel::TextLabel(GuiBase* owner, std::string id) : GuiComponentBase(owner, std::move(id)) {
    _name = "TextLabel";
    _rectCount = 1;
    _alignment = {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Left};
    // Only the constructors make the field, so a label built without a font manager draws no text
    // afterwards either.
    _field = makeField(owner);
    if (_field) {
        _field->setSize(14);
        _field->setColor(image::Color(0x333333FFu));
        _field->setText(std::string("label"));
    }
}

TextLabel::TextLabel(GuiBase* owner, TextFormat const& format, std::string id)
    : GuiComponentBase(owner, std::move(id)) {
    _name = "TextLabel";
    _rectCount = 1;
    _alignment = {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Left};
    _field = makeField(owner);
    if (_field) {
        _field->setTextFormat(format);
        _field->setText(std::string("label"));
    }
}

// From here on the setters still mark the bitmap dirty but store nothing, and getTextFormat
// returns a default format.
void TextLabel::release() {
    GuiComponentBase::release();
    _field.reset();
}

void TextLabel::setText(std::string const& utf8) {
    if (_field) {
        _field->setText(utf8);
    }
    _bitmapDirty = true;
}

TextFormat TextLabel::getTextFormat() const { return _field ? _field->getTextFormat() : TextFormat{}; }

void TextLabel::setTextFormat(TextFormat const& format) {
    if (_field) {
        _field->setTextFormat(format);
    }
    _bitmapDirty = true;
}

void TextLabel::_doUpdatingBitmap() {
    Vector2 size(0.0f, 0.0f);
    if (_usingFixedSize) {
        size = _fixedSize;
    } else if (_field) {
        // The same width limit goes to drawBitmap below, so the text is drawn under the limit it
        // was measured with.
        auto const pixels = _field->getPixelSize(geometry::font::kMaxTextImageSide);
        size = {static_cast<float>(pixels.width), static_cast<float>(pixels.height)};
    }
    _contentSize = size;
    // The vertex pass reads only _size, so a fixed size has to be copied into it here. A fixed
    // size changed later shows once the bitmap is rebuilt.
    _size = size;
    _calculateLayoutSize();
    // An image is made even without a field; it is then 0 x 0 unless a fixed size is set.
    _image = newTextBitmap(size);
    if (!_field) {
        _image->fillColor(image::Color(0u));
        return;
    }
    image::Color const background = _field->getTextFormat().backgroundColor;
    if (background.getAlpha() == 0) {
        _image->fillColor(image::Color(0u));
        _field->drawBitmap(_image.get(), {0, 0}, geometry::font::kMaxTextImageSide);
        return;
    }
    // The glyphs blend over the background, not over transparent black.
    _image->fillColor(background);
    // This layer is as large as the image, so the glyphs land in the same place when it is drawn
    // on top.
    image::ImageData text(_image->getWidth(), _image->getHeight(), image::PixelFormat::RGBA8888);
    text.fillColor(image::Color(kClearWhite));
    _field->drawBitmap(&text, {0, 0}, geometry::font::kMaxTextImageSide);
    _image->drawBitmap(text);
}

void TextLabel::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    Vector2 const start = _quadStart(_size);
    _setChildrenStartPoint(start);
    Vector2 const max = start + _size * _dpScale;
    fillTextQuad(vertexData, start, max, _packedRect, _packedBitmapSize, _vertexAlpha);
    _finishQuads(start, max);
}

TextBox::TextBox(GuiBase* owner, std::string id) : GuiComponentBase(owner, std::move(id)) {
    _name = "TextBox";
    _rectCount = 1;
    _alignment = {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Left};
    // Applies to the characters before the first position given to setTextFormat, and to the whole
    // text when there is none.
    _defaultFormat.size = 24;
    _defaultFormat.color = image::Color(0x242432FFu);
}

void TextBox::release() {
    GuiComponentBase::release();
    _formats.clear();
    _positions.clear();
    _lines.clear();
}

void TextBox::setText(std::string const& utf8) { setText(common::StringUtils::Utf8ToUtf16(utf8)); }

void TextBox::setText(std::wstring const& text) {
    _text = text;
    // Capped before the split, so that the kept text, the lines and the end position are based on
    // the same characters.
    geometry::font::capTextCharacters(&_text);
    // The breaks are unified in a copy, so _text keeps its "\r\n" pairs. A lone "\r" does not end
    // a line and stays in it.
    std::wstring unified = _text;
    common::StringUtils::ReplaceAll(&unified, L"\r\n", L"\n");
    _lines = splitLines(unified);
    // Marks "no further change" for splitRuns and has to lie past every character position.
    // "ab\ncd" gives 5 + 2 + 1 = 8, while its characters have positions 0 to 3.
    _endPosition = static_cast<unsigned int>(_text.size() + _lines.size() + 1);
    _bitmapDirty = true;
}

// Counts characters the way format positions do, without line breaks, so the result is the
// position of whatever is appended next. "ab\r\ncd\n" gives 4: six characters after unifying, less
// two breaks.
unsigned int TextBox::PositionCount(std::wstring const& text) {
    std::wstring unified = text;
    common::StringUtils::ReplaceAll(&unified, L"\r\n", L"\n");
    auto const breaks = std::count(unified.begin(), unified.end(), L'\n');
    return static_cast<unsigned int>(unified.size() - static_cast<std::size_t>(breaks));
}

void TextBox::setTextFormat(unsigned int position, TextFormat const& format) {
    // emplace keeps an existing entry, so the first format given for a position stays until
    // clearFormat. A second call only repeats the position, which splitRuns steps over.
    _formats.emplace(position, format);
    // splitRuns walks the positions once from front to back and needs them in ascending order,
    // whatever the order of the calls.
    _positions.insert(std::upper_bound(_positions.begin(), _positions.end(), position), position);
    _bitmapDirty = true;
}

void TextBox::clearFormat() {
    _positions.clear();
    _formats.clear();
    _bitmapDirty = true;
}

// Cuts each line where the format changes; one entry per line, each with at least one run. For the
// lines "abc" and "def" with format F at 2 and G at 4, the first line gives "ab" in the default
// format and "c" in F, the second "d" in F and "ef" in G. A format stays in force across line
// ends.
std::vector<std::vector<TextBox::Run>> TextBox::splitRuns() {
    std::vector<std::vector<Run>> lines;
    lines.reserve(_lines.size());
    if (_positions.empty()) {
        for (auto const& line : _lines) {
            lines.push_back({Run{line, _defaultFormat}});
        }
        return lines;
    }
    std::size_t next = 0;
    TextFormat current = _defaultFormat;
    unsigned int change = _positions[0];
    // Puts the pending change in force and loads the next. After the last one, change rests at
    // _endPosition, which the loop below does not look up: there is no format for it, and indexing
    // _formats would insert an empty one.
    auto advance = [&] {
        current = _formats[change];
        ++next;
        change = next < _positions.size() ? _positions[next] : _endPosition;
    };
    if (change == 0) {
        advance();
    }
    unsigned int count = 0;
    for (auto const& line : _lines) {
        auto const length = static_cast<unsigned int>(line.size());
        std::vector<Run> runs;
        unsigned int at = 0;
        for (;;) {
            // Every change at or before this character applies here; a change
            // at the end of the previous line lands on this line's start.
            while (change <= count + at && change != _endPosition) {
                advance();
            }
            // The pending change now lies beyond this character, so the cut moves forward each
            // round until it reaches the end of the line.
            unsigned int const cut = change < count + length ? change - count : length;
            if (cut > at) {
                runs.push_back(Run{line.substr(at, cut - at), current});
            }
            at = cut;
            if (at >= length) {
                break;
            }
        }
        if (runs.empty()) {
            // A blank line keeps the height of the format in force there.
            runs.push_back(Run{std::wstring(), current});
        }
        lines.push_back(std::move(runs));
        // The line break itself is not counted, which matches PositionCount.
        count += length;
    }
    return lines;
}

std::shared_ptr<TextField> TextBox::_getTextField(std::wstring const& text, TextFormat const& format) {
    auto field = makeField(_owner);
    if (field) {
        field->setTextFormat(format);
        field->setText(text);
    }
    return field;
}

// Works in two passes: the first measures the runs and decides which of them fit, the second draws
// them. The image can only be created between the two, once the widest line and the total height
// are known.
void TextBox::_doUpdatingBitmap() {
    struct Placed {
        std::shared_ptr<TextField> field;
        unsigned int width = 0;
        unsigned int height = 0;
        int maxWidth = -1;
    };
    struct Line {
        std::vector<Placed> runs;
        unsigned int width = 0;
        unsigned int height = 0;
    };
    std::vector<Line> lines;
    unsigned int contentWidth = 0;
    unsigned int textHeight = 0;
    // A line ends with an ellipsis where it would grow past the widest text
    // image, and the lines that would make the image taller are left out.
    auto const widest = static_cast<unsigned int>(geometry::font::kMaxTextImageSide);
    std::size_t const lineCount = _lines.size();
    for (auto const& runs : splitRuns()) {
        Line line;
        for (auto const& run : runs) {
            if (run.text.empty()) {
                // A blank line has no glyphs to measure: it is as tall as
                // its format's font size with the field's padding, and draws
                // nothing.
                auto const tall = std::uint64_t{run.format.size} + 2u * std::uint64_t{run.format.padding};
                line.height = std::max(line.height,
                                       static_cast<unsigned int>(std::min<std::uint64_t>(tall, UINT32_MAX)));
                continue;
            }
            if (line.width >= widest) {
                break;
            }
            auto field = _getTextField(run.text, run.format);
            if (!field) {
                continue;
            }
            // At least 1, because a line that is already full has left the loop above.
            auto const room = static_cast<int>(widest - line.width);
            auto const pixels = field->getPixelSize(room);
            if (pixels.width > static_cast<unsigned int>(room)) {
                // Not even its ellipsis fits what is left of the line.
                break;
            }
            // The field is kept for the drawing pass together with the room it was measured in, so
            // an ellipsis is worked out under the same limit there.
            line.runs.push_back({field, pixels.width, pixels.height, room});
            line.width += pixels.width;
            line.height = std::max(line.height, pixels.height);
        }
        // Tested before the height is added, so textHeight stays within the limit and lines holds
        // just the lines that will be drawn.
        if (textHeight + static_cast<std::uint64_t>(line.height) > widest) {
            common::log2Warn(common::kTagCore, "text box %s: %zu of its %zu lines shown, the rest past %u pixels",
                             _id.c_str(), lines.size(), lineCount, widest);
            break;
        }
        contentWidth = std::max(contentWidth, line.width);
        textHeight += line.height;
        lines.push_back(std::move(line));
    }
    Vector2 size(static_cast<float>(contentWidth), static_cast<float>(textHeight));
    if (_usingFixedSize) {
        size = _fixedSize;
    }
    _contentSize = size;
    _size = size;
    _calculateLayoutSize();
    _image = newTextBitmap(size);
    _image->fillColor(image::Color(kClearWhite));

    float const boxW = static_cast<float>(_image->getWidth());
    float const boxH = static_cast<float>(_image->getHeight());
    // The runs are measured without regard to a fixed size, so in a smaller box the spare height
    // or width is negative and alignments 1 and 2 start the text above or left of the box.
    float const spareY = boxH - static_cast<float>(textHeight);
    int y = 0;
    // With a box 100 tall and 60 of text, value 1 starts at 20, value 2 at 40 and anything else at
    // 0. Without a fixed size nothing is spare and y stays 0.
    switch (static_cast<int>(_alignment.vertical)) {
        case 1:
            y = static_cast<int>(spareY * 0.5f);
            break;
        case 2:
            y = static_cast<int>(spareY);
            break;
        default:
            break;
    }
    for (auto const& line : lines) {
        // Each line is aligned on its own: in a box 80 wide, lines of 80 and 50 start at 0 and 15
        // under value 1.
        float const spareX = boxW - static_cast<float>(line.width);
        int x = 0;
        switch (static_cast<int>(_alignment.horizontal)) {
            case 1:
                x = static_cast<int>(spareX * 0.5f);
                break;
            case 2:
                x = static_cast<int>(spareX);
                break;
            default:
                break;
        }
        for (auto const& run : line.runs) {
            run.field->drawBitmap(_image.get(), {x, y + static_cast<int>(line.height - run.height)}, run.maxWidth);
            x += static_cast<int>(run.width);
        }
        y += static_cast<int>(line.height);
    }
}

void TextBox::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    // _size already holds the fixed size if one was in use at the bitmap pass, so there is no
    // choice to make here.
    Vector2 const start = _quadStart(_size);
    _setChildrenStartPoint(start);
    Vector2 const max = start + _size * _dpScale;
    fillTextQuad(vertexData, start, max, _packedRect, _packedBitmapSize, _vertexAlpha);
    _finishQuads(start, max);
}

}  // namespace varmo::app::api::gui::component
