#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::graphics::buffer {
class VertexComponent;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::reader {

// The developers' tile grid: for every tile its layer asks for, it builds on
// the spot (no bytes are looked at) a shape with the tile's left and top
// edges as a distance-field line and a point label with the tile key; the
// edges of all visible tiles close the grid. The named line and label styles
// must be in the style sets named by the request's group. Render thread.
class FlatTileGridTypeReaderToShape : public content::reader::TypeReaderBase {
public:
    // The view outlives the reader.
    FlatTileGridTypeReaderToShape(view::IRenderView* renderView, content::ContentType const& contentType,
                                  std::string lineStyleName, std::string labelStyleName);
    ~FlatTileGridTypeReaderToShape() override;

    // Answers before returning: the grid shape of the stored option's tile,
    // or the null shape (with one log line) when a style or the tile system
    // is missing or the tile's level is unknown.
    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    void release() override;

    // The number the next tile label of the process gets.
    static int GetLabelCounter();

private:
    std::shared_ptr<scene::node::shape::IShape> _makeGrid() const;

    view::IRenderView* _renderView;
    std::shared_ptr<base::object::IObject> _nullData;
    std::string const _lineStyleName;
    std::string const _labelStyleName;
    std::shared_ptr<graphics::buffer::VertexComponent const> _vertexLayout;
};

}  // namespace varmo::geometry::reader
