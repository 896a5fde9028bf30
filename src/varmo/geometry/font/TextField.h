#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/font/IFontRenderer.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {

// The first kMaxTextCharacters characters of a text (code points of UTF-8,
// counted by their lead bytes), copying no more than those; a cut is logged
// once, naming the text by its start, its length and the cut.
std::string cappedText(std::string const& text);
// The parts of one text, in order, cut to kMaxTextCharacters characters
// between them, logged as cappedText logs a cut.
void capTextParts(std::vector<std::string*> const& parts);
// As cappedText, in place, for a wide string (one unit a character); answers
// whether it cut.
bool capTextCharacters(std::wstring* text);

// One line of text drawn into an image. Layout is lazy: changes that affect
// it mark the field dirty and the next size query or draw lays it out again.
//
// The glyph bitmaps of a layout live in one holder that the field and its
// copies share and that hands them back once, when the last of them lets go;
// every draw composites copies of them. So a field can be drawn any number of
// times, and a copy drawn after its source, without touching a released
// bitmap.
class TextField : public base::object::ObjectBase<base::object::IObject> {
public:
    explicit TextField(std::shared_ptr<IFontManager> const& fontManager);
    // The text is cut as capTextCharacters cuts it.
    TextField(TextField const& other) = default;
    TextField& operator=(TextField const& other) = default;
    ~TextField() override = default;

    TextFormat const& getTextFormat() const { return format; }
    void setTextFormat(TextFormat const& value);
    void setText(std::string const& value);
    void setText(std::wstring const& value);
    std::string const& getText() const { return text; }

    void setSize(unsigned int value);
    void setColor(image::Color const& value) { format.color = value; }
    void setStrokeColor(image::Color const& value) { format.strokeColor = value; }
    // At most 4.
    void setStroke(unsigned int value);
    void setFont(std::string const& value);
    // At least 3.
    void setPadding(unsigned int value);
    void setCharacterSpace(unsigned int value);
    void setLineSpace(float value);
    void setAspectRatio(float value);
    void setBackgroundColor(image::Color const& value) { format.backgroundColor = value; }
    // Takes effect at the next layout made for another reason.
    void setUseEmoji(bool value) { format.useEmoji = value; }

    // The size of the whole field, padding included. `maxWidth` (-1 for no
    // limit) bounds the field's width when a layout is made.
    base::toolkit::SizeT<unsigned int> getPixelSize(int maxWidth);
    // Draws with the top-left padding corner at `origin`.
    void drawBitmap(image::ImageData* image, base::toolkit::PointT<int> const& origin, int maxWidth);
    TextGlyphsInfo const& getGlyphInfo() const;

private:
    // The bitmaps of one layout, handed back to their renderer once.
    struct Layout {
        TextGlyphsInfo info;
        std::shared_ptr<IFontRenderer> renderer;
        Layout() = default;
        Layout(Layout const&) = delete;
        Layout& operator=(Layout const&) = delete;
        ~Layout();
    };

    void _doFontRender(int maxWidth);

    std::shared_ptr<IFontManager> fontManager;
    std::string text;
    base::toolkit::SizeT<unsigned int> pixelSize;
    TextFormat format;
    std::shared_ptr<IFontRenderer> renderer;
    std::shared_ptr<Layout> layout;
    bool dirty = true;
};

}  // namespace varmo::geometry::font
