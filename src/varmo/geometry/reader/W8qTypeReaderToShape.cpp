/*
 * Imports a w8q tile in the background and delivers it as a scene shape. The request's tile key,
 * group and address are copied before anything is queued, then a work fills an importer and a
 * completion passes its shape data to _deliver, which builds the shape with the view's device. A
 * short body, a cancel or a failed import ends with the one null object that callers compare with.
 */
#include "varmo/geometry/reader/W8qTypeReaderToShape.h"

#include <atomic>
#include <exception>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/builder/BlockStore.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::reader {

// There are two null objects: _nullShapeData stands for a missing import inside this class, and
// _nullData is the shape that callers receive in its place.
W8qTypeReaderToShape::W8qTypeReaderToShape(view::IRenderView* renderView,
                                           content::ContentType const& contentType)
    : content::reader::TypeReaderBase(contentType),
      _renderView(renderView),
      _nullData(scene::factory::ShapeFactory::CreateShape()),
      _nullShapeData(geometry::factory::SerializationFactory::CreateVectorShapeData()) {}

void W8qTypeReaderToShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                std::shared_ptr<base::command::ICommand> const& command,
                                std::shared_ptr<Callback> const& callback) {
    // Seven bytes are refused and eight go on. The view is needed to create the importer and the
    // manager to queue the work, so without either the answer is given at once.
    if (!bytes || bytes->getLength() < kMinimumLength || !_renderView || !_contentManager) {
        (*callback)(_nullData);
        return;
    }
    // The option belongs to whichever request comes next: take what the
    // importer needs of it now.
    scene::terrain::TileKey const key = _option ? _option->tileKey : scene::terrain::TileKey{0, 0, 0};
    // A request without an option is imported as tile 0, 0, 0 in the group "default".
    std::string const group = _option ? _option->group : std::string("default");
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(*_renderView, key, group);
    // For the importer's log lines only.
    auto const uri = _option ? std::make_shared<base::io::Uri>(_option->uri) : nullptr;
    // Set only by an import that ran to its end, so a failed one never hands
    // on what it had half built.
    auto imported = std::make_shared<std::atomic<bool>>(false);

    auto work = std::make_shared<content::IContentManager::Work>([bytes, importer, uri, command, imported] {
        if (command && command->isCancelled()) {
            return;
        }
        // Failures stop here and are only logged; the flag stays false and the completion answers
        // with the null shape.
        try {
            importer->import(bytes, uri);
            imported->store(true, std::memory_order_release);
        } catch (std::exception const& e) {
            common::log2Error(common::kTagCore, "w8q import failed: %s", e.what());
        } catch (...) {
            common::log2Error(common::kTagCore, "w8q import failed");
        }
    });
    auto completion =
        std::make_shared<content::IContentManager::Work>([this, importer, command, imported, callback] {
            // The cancel is checked again for requests given up during the import. The acquire
            // load pairs with the release store in the work, so the importer's data is complete
            // when the flag reads true.
            bool const usable =
                !(command && command->isCancelled()) && imported->load(std::memory_order_acquire);
            _deliver(usable ? importer->getShapeData() : _nullShapeData, *callback);
        });
    _contentManager->requestProcessing(work, completion, static_cast<base::invoke::Priority>(getPriority()));
}

// Data may be empty even after a good import, when the importer has nothing to give. The missing
// view is tested here as well as in read, because release may have cleared it while the import was
// running.
void W8qTypeReaderToShape::_deliver(ShapeDataPtr const& data, Callback const& callback) const {
    if (!data || data == _nullShapeData || !_renderView) {
        callback(_nullData);
        return;
    }
    callback(data->toShape(_renderView->getSceneManager().get(), _renderView->getGraphicsDevice(),
                           _renderView->getGeometryManager().get()));
}

void W8qTypeReaderToShape::release() {
    content::reader::TypeReaderBase::release();
    _nullData.reset();
    _renderView = nullptr;
    // The arrays kept for the imports of tiles to come: with its view gone,
    // none may come. Another view's next import makes them anew.
    geometry::builder::BlockStore::Shared().clear();
}

// The clone shares the view and the content manager but has null objects of its own, so a null
// answer of one reader is not equal to that of the other.
std::shared_ptr<base::object::IObject> W8qTypeReaderToShape::memberwiseClone() const {
    auto clone = std::make_shared<W8qTypeReaderToShape>(_renderView,
                                                        content::ContentType(_contentType.getName() + " ex"));
    clone->setContentManager(_contentManager);
    return clone;
}

}  // namespace varmo::geometry::reader
