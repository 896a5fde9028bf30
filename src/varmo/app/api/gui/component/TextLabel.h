#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/geometry/font/TextFormat.h"

namespace varmo::geometry::font {
class TextField;
}

namespace varmo::app::api::gui::component {

// One text field in one format, drawn into the component's bitmap over the
// format's background colour.
class TextLabel : public GuiComponentBase {
public:
    // Shows "label" in 14 pixels, colour 0x333333FF.
    TextLabel(GuiBase* owner, std::string id);
    // Shows "label" in that format.
    TextLabel(GuiBase* owner, geometry::font::TextFormat const& format, std::string id);

    void release() override;
    using GuiComponentBase::setAlignment;
    void setAlignment(LayoutInfo const& alignment) override { _alignment = alignment; }
    virtual void setText(std::string const& utf8);
    geometry::font::TextFormat getTextFormat() const;
    void setTextFormat(geometry::font::TextFormat const& format);

protected:
    void _doShow() override {}
    void _doHide() override {}
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;
    void _doUpdatingBitmap() override;

private:
    std::shared_ptr<geometry::font::TextField> _field;
};

// Multi-line text whose format changes at given character positions;
// positions count the characters of the text without its line breaks. Each
// run of one format is its own text field; the runs of a line share its
// bottom edge.
class TextBox : public GuiComponentBase {
public:
    TextBox(GuiBase* owner, std::string id);

    void release() override;
    virtual void setText(std::string const& utf8);
    virtual void setText(std::wstring const& text);
    std::vector<std::wstring> const& getTokens() const { return _lines; }
    // The first format given at a position stays.
    void setTextFormat(unsigned int position, geometry::font::TextFormat const& format);
    void clearFormat();
    geometry::font::TextFormat const& getDefaultFormat() const { return _defaultFormat; }

    // One run: its text and the format it starts in.
    struct Run {
        std::wstring text;
        geometry::font::TextFormat format;
    };
    // The runs of each line, as the next rebuild draws them.
    std::vector<std::vector<Run>> splitRuns();

    // How many format positions a text spans: its characters, a line break
    // ("\n" or "\r\n") not counted.
    static unsigned int PositionCount(std::wstring const& text);

protected:
    void _doShow() override {}
    void _doHide() override {}
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;
    void _doUpdatingBitmap() override;
    std::shared_ptr<geometry::font::TextField> _getTextField(std::wstring const& text,
                                                             geometry::font::TextFormat const& format);

private:
    std::wstring _text;
    std::vector<std::wstring> _lines;
    geometry::font::TextFormat _defaultFormat;
    std::map<unsigned int, geometry::font::TextFormat> _formats;
    std::vector<unsigned int> _positions;
    unsigned int _endPosition = 1;
};

}  // namespace varmo::app::api::gui::component
