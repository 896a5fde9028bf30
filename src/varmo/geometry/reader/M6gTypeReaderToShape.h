#pragma once

#include <cstdint>
#include <memory>

#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::geometry::serialization {
class IShapeData;
}

namespace varmo::geometry::reader {

// Imports an m6g model on a content worker into model shape data. A body
// shorter than kMinimumLength, a cancelled request and a file the importer
// refuses are answered with the null shape data (an empty model), which is
// never cached as good.
class M6gTypeReaderToShapeData : public content::reader::TypeReaderBase {
public:
    static constexpr unsigned int kMinimumLength = 100;

    M6gTypeReaderToShapeData(bool importFlag1, bool importFlag2, content::ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullShapeData; }
    void release() override;

private:
    std::shared_ptr<base::object::IObject> _nullShapeData;
    bool const _importFlag1;
    bool const _importFlag2;
};

// An m6g model as a scene shape, built on the render thread from what a
// wrapped M6gTypeReaderToShapeData imported.
class M6gTypeReaderToShape : public content::reader::TypeReaderBase {
public:
    // Bodies of this length or less are answered with the null shape at once.
    static constexpr unsigned int kMaximumRefusedLength = 100;

    M6gTypeReaderToShape(view::IRenderView* renderView, content::ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullShape; }
    void setPriority(std::int32_t priority) override;
    void setContentManager(content::IContentManager* manager) override;
    void release() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

private:
    std::shared_ptr<M6gTypeReaderToShapeData> _dataReader;
    view::IRenderView* _renderView;
    std::shared_ptr<base::object::IObject> _nullShape;
};

// An m6b building model: an m6g model whose renderables are drawn with the
// one building texture, made once from the building image. Each mesh puts the
// texture on the diffuse layer of its first two renderables.
class M6bTypeReaderToShape : public content::reader::TypeReaderBase {
public:
    static constexpr unsigned int kMinimumLength = 11;

    M6bTypeReaderToShape(view::IRenderView* renderView,
                         std::shared_ptr<image::ImageData> const& buildingImage,
                         content::ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullShape; }
    void setPriority(std::int32_t priority) override;
    void setContentManager(content::IContentManager* manager) override;
    void release() override;

    std::shared_ptr<graphics::texture::ITexture> const& getBuildingTexture() const {
        return _buildingTexture;
    }

private:
    std::shared_ptr<M6gTypeReaderToShapeData> _dataReader;
    view::IRenderView* _renderView;
    std::shared_ptr<base::object::IObject> _nullShape;
    std::shared_ptr<graphics::texture::ITexture> _buildingTexture;
};

}  // namespace varmo::geometry::reader
