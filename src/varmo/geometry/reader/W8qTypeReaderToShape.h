#pragma once

#include <memory>

#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::geometry::serialization {
class IShapeData;
}

namespace varmo::geometry::reader {

// Turns a w8q tile into a scene shape: the chunks are imported on a content
// worker, the GPU buffers are made on the render thread. Bodies shorter than
// kMinimumLength, cancelled requests and imports without shape data end with
// the null shape.
class W8qTypeReaderToShape : public content::reader::TypeReaderBase {
public:
    static constexpr unsigned int kMinimumLength = 8;

    W8qTypeReaderToShape(view::IRenderView* renderView, content::ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    void release() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

private:
    using ShapeDataPtr = std::shared_ptr<geometry::serialization::IShapeData>;

    void _deliver(ShapeDataPtr const& data, Callback const& callback) const;

    view::IRenderView* _renderView;
    // The null shape, kept as the object the content manager compares with.
    std::shared_ptr<base::object::IObject> _nullData;
    ShapeDataPtr const _nullShapeData;
};

}  // namespace varmo::geometry::reader
