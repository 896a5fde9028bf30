#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::scene::label {
struct Labels;
}
namespace varmo::content::reader {
struct DeferredArrays;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::label {
class IPointLabel;
}  // namespace varmo::geometry::label
namespace varmo::geometry::style {
class ILabelStyles;
class ILabelStylesSet;
}  // namespace varmo::geometry::style
namespace varmo::geometry::raster {
class IIconManager;
}

namespace varmo::geometry::reader {

// Turns the POI document of a tile into a labels container: one point label
// per POI of the document's "point" groups, styled by the label style set
// that the request's group names. Parsing and label building run on a
// content worker; a label past the cap is never made into a JSON value; a short body, a body that is no JSON
// document (logged with its address) or a cancelled request ends with the null data (a container with empty
// labels).
class JsonTypeReaderToLabelsShape : public content::reader::TypeReaderBase {
public:
    // Shorter bodies cannot hold a POI and are answered at once.
    static constexpr unsigned int kMinimumLength = 50;
    // The most labels one document gives; those after it are dropped with
    // one warning naming the document. A tile shows a few dozen once placed,
    // and the densest city tiles hold some hundreds: each label costs its
    // text's glyph quads and a place in every frame's placement, so a
    // document of tens of thousands (valid, and under the body cap) would
    // cost gigabytes and hold the frame back for seconds.
    static constexpr std::size_t kMaxLabels = 2048;

    // What every label of a document is built with; the type key and the
    // category styles change block by block and group by group.
    struct LabelParam {
        std::string typeKey;
        std::int32_t level = 0;
        std::shared_ptr<geometry::style::ILabelStyles> styles;
        std::shared_ptr<geometry::raster::IIconManager> iconManager;
        // Metres per pixel at the level, and the display-scale ratio.
        float metersPerPixel = 0.0f;
        float scaleRatio = 1.0f;
    };

    // "labelType" words.
    enum LabelType : std::int32_t { Point = 0, Polyline = 1, NinePatch = 2, Vehicle = 3, Unknown = 4 };

    explicit JsonTypeReaderToLabelsShape(view::IRenderView* view);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    void setPriority(std::int32_t priority) override {
        content::reader::TypeReaderBase::setPriority(priority);
    }
    void release() override;

    // The last value handed out by the running score counter, which every
    // POI reader of the process shares.
    static std::int64_t GetLastScore();

private:
    struct Skipped;

    void _makePoies(std::shared_ptr<base::container::ByteArray> const& bytes,
                    std::shared_ptr<base::command::ICommand> const& command,
                    std::shared_ptr<Callback> const& callback);
    // False, with the parser's reason, for text that is no JSON or a root
    // that is neither an array nor an object.
    static bool _parseJson(Json::Value& root, base::container::ByteArray const& bytes, std::string* reason);
    // False when a label held back as text by the parse is no JSON value.
    static bool _makeGroups(view::IRenderView const& view, scene::label::Labels& labels,
                            Json::Value const& root, content::reader::DeferredArrays const& deferred,
                            LabelParam& parameters, geometry::style::ILabelStylesSet const* styleSet,
                            Skipped& skipped);
    // Throws for a label the style set does not cover or whose values are of
    // the wrong kind.
    static std::shared_ptr<geometry::label::IPointLabel> _makeLabel(view::IRenderView const& view,
                                                                    Json::Value const& labelObject,
                                                                    LabelParam const& parameters,
                                                                    Skipped& skipped);
    static LabelType _getLabelType(std::string const& name);

    view::IRenderView* _view;
    std::shared_ptr<base::object::IObject> _nullData;
};

}  // namespace varmo::geometry::reader
