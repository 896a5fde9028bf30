#pragma once

#include <memory>
#include <vector>

#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/geometry/label/PointLabelStyleResult.h"
#include "varmo/geometry/label/TextLine.h"
#include "varmo/geometry/label/TransformData.h"
#include "varmo/geometry/label/badge/BadgeData.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::geometry::font {
class TextField;
struct TextFormat;
}  // namespace varmo::geometry::font
namespace varmo::geometry::style {
struct LabelStyleData;
}
namespace varmo::geometry::label {
class IPointLabel;
struct PointLabelData;
}  // namespace varmo::geometry::label

namespace varmo::geometry::builder {

// The icon side of a point label record.
struct IconData {
    label::TransformData transform;
    std::vector<label::badge::BadgeData> badges;
};

// The text side of a point label record.
struct PointTextData {
    std::vector<label::TextLine> lines;
    label::TransformData transform;
};

// Turns point-label records and label styles into ready point labels, and
// renders text lines into images. Runs on the caller's thread; text sizes
// follow the view's label manager's font scale.
class PointLabelBuilder {
public:
    using TextLines = std::vector<label::TextLine>;
    using TextFormats = std::vector<font::TextFormat>;
    using ImagePtr = std::shared_ptr<image::ImageData>;

    // Text lines wrap at this width, in pixels.
    static constexpr int kWrapWidth = 512;

    static std::shared_ptr<label::IPointLabel> BuildLabel(view::IRenderView const& view,
                                                          label::PointLabelData const& data,
                                                          style::LabelStyleData const& style);
    // The label without style: position, data, alphas and part transforms.
    static std::shared_ptr<label::IPointLabel> MakeLabel(view::IRenderView const& view,
                                                         label::PointLabelData const& data);
    static label::PointLabelStyleResult MakeLabelStyle(view::IRenderView const& view, IconData icon,
                                                       PointTextData text, style::LabelStyleData const& style);
    // One image per line. A line's style index past the formats takes the last.
    static std::vector<label::PointTextStyleLineResult> MakeTextImages(view::IRenderView const& view,
                                                                       TextLines const& lines,
                                                                       style::LabelStyleData const& style,
                                                                       float fontScale);
    // All lines stacked and centred in one image.
    static ImagePtr MakeTextImage(view::IRenderView const& view, TextLines const& lines,
                                  style::LabelStyleData const& style, float fontScale);
    // The lines centred over the background. Throws std::out_of_range for a
    // style index past the formats.
    static ImagePtr MakeBadgeTextImages(view::IRenderView const& view, ImagePtr const& background,
                                        TextLines const& lines, TextFormats const& formats, float fontScale);

private:
    static base::toolkit::SizeT<unsigned int> _SetupTextField(font::TextField* field, label::TextLine const& line,
                                                              font::TextFormat const& format, float fontScale,
                                                              int wrapWidth);
    // The field's text and format, without laying the text out.
    static void _FormatTextField(font::TextField* field, label::TextLine const& line, font::TextFormat const& format,
                                 float fontScale);
    static void _MergeTextImages(image::ImageData* image, base::toolkit::PointT<int> at,
                                 std::vector<font::TextField>& fields, TextLines const& lines,
                                 std::vector<font::TextFormat const*> const& formats, int wrapWidth);
    // The shared 1 x 1 transparent placeholder, made once on first use.
    static ImagePtr const& _GetNullImage();
};

}  // namespace varmo::geometry::builder
