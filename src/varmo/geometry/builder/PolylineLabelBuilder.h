#pragma once

#include <memory>
#include <set>
#include <string>

#include "varmo/geometry/label/PolylineLabelStyleResult.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::geometry::style {
struct LabelStyleData;
}
namespace varmo::geometry::label {
class PolylineLabel;
struct PolylineLabelData;
}  // namespace varmo::geometry::label

namespace varmo::geometry::builder {

// The UTF-8 text of a polyline label.
using PolylineTextData = std::string;

// Makes polyline labels: the label on its line, and its style result, the
// text rendered glyph by glyph into a horizontal and a vertical atlas with
// one placement record per icon or glyph. Text always renders in the
// calling thread's default font. Stateless; runs on content workers and the
// background worker.
class PolylineLabelBuilder {
public:
    using ImagePtr = std::shared_ptr<image::ImageData>;

    // Throws std::out_of_range for a line of fewer than two points and
    // std::logic_error for text that is not UTF-8.
    static std::shared_ptr<label::PolylineLabel> BuildLabel(view::IRenderView const& view,
                                                            label::PolylineLabelData const& data,
                                                            style::LabelStyleData const& style);
    // The label on its line with its data, alphas and part transforms.
    static std::shared_ptr<label::PolylineLabel> MakeLabel(view::IRenderView const& view,
                                                           label::PolylineLabelData const& data);
    // Throws std::logic_error("not a UTF-8 string") for malformed text.
    static label::PolylineLabelStyleResult MakeLabelStyle(view::IRenderView const& view, PolylineTextData text,
                                                          style::LabelStyleData const& style);
    // Characters that lie sideways in the vertical atlas.
    static bool IsReverse(wchar_t ch);
    static std::set<wchar_t> const& GetReverseCharSet() { return _ReverseCharSet; }

    // The shared 2 x 2 transparent image of the empty result, made once.
    static ImagePtr const& _GetNullImage();

private:
    // A glyph that does not fit its atlas falls back to a single space once;
    // a space that does not fit either gives the empty result.
    static label::PolylineLabelStyleResult _MakeLabelStyle(view::IRenderView const& view,
                                                           PolylineTextData const& text,
                                                           style::LabelStyleData const& style, bool mayFallBack);
    static label::PolylineLabelStyleResult _EmptyResult(view::IRenderView const& view,
                                                        style::LabelStyleData const& style);

    static std::set<wchar_t> const& _ReverseCharSet;
};

}  // namespace varmo::geometry::builder
