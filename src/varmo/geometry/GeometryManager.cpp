#include "varmo/geometry/GeometryManager.h"

#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::geometry {

GeometryManager::GeometryManager(view::IRenderView* view, std::shared_ptr<font::IFontManager> const& fontManager)
    : _fontManager(fontManager), _renderView(view) {}

GeometryManager::~GeometryManager() = default;

void GeometryManager::extractScene(CollectorTable* collectors) {
    if (_labelManager && collectors != nullptr) {
        _labelManager->extractShape(*collectors);
    }
}

void GeometryManager::initialize() {
    _styleManager = factory::StyleFactory::CreateStyleManager(*_renderView);
    _styleManager->initialize();
    _labelStyleManager = factory::LabelStyleFactory::CreateStyleManager(*_renderView);
    _labelStyleManager->initialize();
    _labelManager = factory::LabelFactory::CreateLabelManager(_renderView);
    _labelManager->initialize();
    _labelManager->enable();
}

void GeometryManager::release() {
    if (_labelManager) {
        _labelManager->disable();
        _labelManager->release();
        _labelManager.reset();
    }
    if (_labelStyleManager) {
        _labelStyleManager->release();
        _labelStyleManager.reset();
    }
    if (_styleManager) {
        _styleManager->release();
        _styleManager.reset();
    }
}

}  // namespace varmo::geometry
