/*
 * Turns m6g and m6b bytes into scene shapes in two stages. M6gTypeReaderToShapeData hands the
 * import to the content manager as a work and a completion that share one importer and one
 * finished flag. The two shape readers wrap such a data reader, wait for its result and build the
 * scene shape from it with the view's device. A null result of the first stage is recognised by
 * its pointer and becomes the null shape of the second. Priority and content manager have to reach
 * the wrapped reader, since that is the one that queues the work.
 */
#include "varmo/geometry/reader/M6gTypeReaderToShape.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::reader {

namespace {

using geometry::serialization::IShapeData;

// The shape of imported model data, or empty when there is nothing to build.
std::shared_ptr<scene::node::shape::IShape> modelShapeOf(
    view::IRenderView* view, std::shared_ptr<base::object::IObject> const& result,
    std::shared_ptr<base::object::IObject> const& nullData) {
    // The cast gives null for an empty result as well as for an object of another kind. The null
    // data is real shape data and would pass the cast, so it is told apart by its pointer.
    // Building needs the view's graphics device, which is why the shape readers call this from the
    // data reader's callback and not inside the import.
    auto const data = std::dynamic_pointer_cast<IShapeData>(result);
    if (!view || !data || result == nullData) {
        return nullptr;
    }
    return data->toShape(view->getSceneManager().get(), view->getGraphicsDevice(),
                         view->getGeometryManager().get());
}

}  // namespace

// The null data is made once and handed out as the same object for each failure, which lets
// modelShapeOf recognise it by comparing pointers. The two flags are kept only to be passed to the
// importer of each request.
M6gTypeReaderToShapeData::M6gTypeReaderToShapeData(bool importFlag1, bool importFlag2,
                                                   content::ContentType const& contentType)
    : content::reader::TypeReaderBase(contentType),
      _nullShapeData(geometry::factory::SerializationFactory::CreateM6gShapeData()),
      _importFlag1(importFlag1),
      _importFlag2(importFlag2) {}

void M6gTypeReaderToShapeData::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                    std::shared_ptr<base::command::ICommand> const& command,
                                    std::shared_ptr<Callback> const& callback) {
    // A body of 99 bytes is answered here, one of 100 goes on. Without a content manager there is
    // nothing to queue the import on, so that case gets the same immediate answer, given before
    // read returns.
    if (!bytes || bytes->getLength() < kMinimumLength || !_contentManager) {
        (*callback)(_nullShapeData);
        return;
    }
    // Each request has its own importer, because the import leaves its result in it for the
    // completion to fetch. Both lambdas hold it, which keeps it alive until the later of them is
    // gone.
    auto importer = geometry::factory::SerializationFactory::CreateM6gImporter(_importFlag1, _importFlag2);
    importer->setContentManager(_contentManager);
    // Set only by an import that ran to its end.
    auto imported = std::make_shared<std::atomic<bool>>(false);
    // The cancel check here spares the whole import when the request was given up while it waited
    // in the queue. Returning early leaves the flag false.
    auto work = std::make_shared<content::IContentManager::Work>([bytes, importer, command, imported] {
        if (command && command->isCancelled()) {
            return;
        }
        // No exception leaves the work: a failure is logged and ends with the flag still false, so
        // the completion runs its normal path and the caller still gets an answer.
        try {
            importer->import(bytes, nullptr);
            // The release store pairs with the acquire load in the completion: a thread that reads
            // true also sees all that the import wrote into the importer.
            imported->store(true, std::memory_order_release);
        } catch (std::exception const& e) {
            common::log2Error(common::kTagCore, "m6g import failed: %s", e.what());
        } catch (...) {
            common::log2Error(common::kTagCore, "m6g import failed");
        }
    });
    auto completion =
        std::make_shared<content::IContentManager::Work>([this, importer, command, imported, callback] {
            std::shared_ptr<base::object::IObject> data;
            // Cancellation is tested a second time because it may have come while the import was
            // running; the finished data is then dropped. An importer that ran to its end but has
            // no shape data leaves data empty, and the null data is sent as well.
            if (!(command && command->isCancelled()) && imported->load(std::memory_order_acquire)) {
                data = importer->getShapeData();
            }
            (*callback)(data ? data : _nullShapeData);
        });
    // The priority is read at this moment, so a later setPriority counts only for requests still
    // to come.
    _contentManager->requestProcessing(work, completion, static_cast<base::invoke::Priority>(getPriority()));
}

void M6gTypeReaderToShapeData::release() {
    content::reader::TypeReaderBase::release();
    _nullShapeData.reset();
}

M6gTypeReaderToShape::M6gTypeReaderToShape(view::IRenderView* renderView,
                                           content::ContentType const& contentType)
    : content::reader::TypeReaderBase(contentType),
      _dataReader(std::make_shared<M6gTypeReaderToShapeData>(true, false, contentType)),
      _renderView(renderView),
      _nullShape(scene::factory::ShapeFactory::CreateShape()) {}

void M6gTypeReaderToShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                std::shared_ptr<base::command::ICommand> const& command,
                                std::shared_ptr<Callback> const& callback) {
    // The limit is one byte stricter than that of the wrapped reader: 100 bytes are refused here
    // although the data reader would accept them, and 101 go on.
    if (!bytes || bytes->getLength() <= kMaximumRefusedLength || !_dataReader) {
        (*callback)(_nullShape);
        return;
    }
    // The null data can only be recognised by asking the wrapped reader for it, so without that
    // reader no shape is built. An empty outcome of either kind is answered with the null shape.
    auto step = std::make_shared<Callback>([this, callback](std::shared_ptr<base::object::IObject> result) {
        auto shape = _dataReader ? modelShapeOf(_renderView, result, _dataReader->getNullData()) : nullptr;
        (*callback)(shape ? shape : _nullShape);
    });
    _dataReader->read(bytes, command, step);
}

// The import is queued with the wrapped reader's priority, so setting only the base class would
// not change the order of the work.
void M6gTypeReaderToShape::setPriority(std::int32_t priority) {
    if (_dataReader) {
        _dataReader->setPriority(priority);
    }
    content::reader::TypeReaderBase::setPriority(priority);
}

// The wrapped reader does the queueing and answers everything with its null data while it has no
// manager, so it needs the pointer as much as this reader does.
void M6gTypeReaderToShape::setContentManager(content::IContentManager* manager) {
    content::reader::TypeReaderBase::setContentManager(manager);
    if (_dataReader) {
        _dataReader->setContentManager(manager);
    }
}

// A read after this finds no data reader and is answered with an empty pointer, since the null
// shape is gone too.
void M6gTypeReaderToShape::release() {
    content::reader::TypeReaderBase::release();
    _nullShape.reset();
    if (_dataReader) {
        _dataReader->release();
        _dataReader.reset();
    }
    _renderView = nullptr;
}

// The clone goes through the constructor and so has its own data reader and null shape; a type
// named "a" is cloned as "a ex". The content manager is no constructor argument and is passed on
// afterwards, which also hands it to the clone's data reader.
std::shared_ptr<base::object::IObject> M6gTypeReaderToShape::memberwiseClone() const {
    auto clone = std::make_shared<M6gTypeReaderToShape>(_renderView,
                                                        content::ContentType(_contentType.getName() + " ex"));
    clone->setContentManager(_contentManager);
    return clone;
}

M6bTypeReaderToShape::M6bTypeReaderToShape(view::IRenderView* renderView,
                                           std::shared_ptr<image::ImageData> const& buildingImage,
                                           content::ContentType const& contentType)
    : content::reader::TypeReaderBase(contentType),
      _dataReader(std::make_shared<M6gTypeReaderToShapeData>(true, false, contentType)),
      _renderView(renderView),
      _nullShape(geometry::serialization::PrimitiveData::MakeEmptyShape(renderView)) {
    // Made once here and then shared by the models this reader builds, instead of uploading the
    // image for each model. The device is looked up only when there is a view.
    if (auto* device = renderView ? renderView->getGraphicsDevice() : nullptr; device && buildingImage) {
        _buildingTexture = scene::reader::makeReaderTexture(*device, buildingImage);
    } else {
        common::log2Error(common::kTagCore, "building models are drawn without the building image");
    }
}

void M6bTypeReaderToShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                std::shared_ptr<base::command::ICommand> const& command,
                                std::shared_ptr<Callback> const& callback) {
    // This limit stops only the smallest bodies. One of 50 bytes passes it, is refused by the data
    // reader's limit of 100 and returns as the null data, so it ends with the same null shape.
    if (!bytes || bytes->getLength() < kMinimumLength || !_dataReader) {
        (*callback)(_nullShape);
        return;
    }
    auto step = std::make_shared<Callback>([this, callback](std::shared_ptr<base::object::IObject> result) {
        auto shape = _dataReader ? modelShapeOf(_renderView, result, _dataReader->getNullData()) : nullptr;
        if (!shape) {
            (*callback)(_nullShape);
            return;
        }
        for (auto const& mesh : shape->getMeshes()) {
            auto const& renderables = mesh->getRenderables();
            // A mesh with five renderables gets the texture on the first two, a mesh with one on
            // that one, and an empty mesh skips the loop.
            auto const textured = std::min<std::size_t>(renderables.size(), 2);
            for (std::size_t i = 0; i < textured; ++i) {
                renderables[i]->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse,
                                                          _buildingTexture);
            }
        }
        (*callback)(shape);
    });
    _dataReader->read(bytes, command, step);
}

void M6bTypeReaderToShape::setPriority(std::int32_t priority) {
    if (_dataReader) {
        _dataReader->setPriority(priority);
    }
    content::reader::TypeReaderBase::setPriority(priority);
}

void M6bTypeReaderToShape::setContentManager(content::IContentManager* manager) {
    content::reader::TypeReaderBase::setContentManager(manager);
    if (_dataReader) {
        _dataReader->setContentManager(manager);
    }
}

void M6bTypeReaderToShape::release() {
    content::reader::TypeReaderBase::release();
    if (_dataReader) {
        _dataReader->release();
        _dataReader.reset();
    }
    _renderView = nullptr;
    _nullShape.reset();
    _buildingTexture.reset();
}

}  // namespace varmo::geometry::reader
