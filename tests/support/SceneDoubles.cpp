#include "support/SceneDoubles.h"

#include <stdexcept>
#include <utility>

namespace varmo::test {

RecordingLayer::RecordingLayer(std::string id, std::shared_ptr<std::vector<std::string>> journal)
    : _id(std::move(id)), _journal(std::move(journal)) {}

void RecordingLayer::note(char const* operation) const {
    if (_journal) {
        _journal->push_back(_id + ":" + operation);
    }
}

void RecordingLayer::registTerrain(TerrainPtr const& terrain) {
    note("registTerrain");
    _terrain = terrain;
}

void RecordingLayer::unregistTerrain(TerrainPtr const&) {
    note("unregistTerrain");
    _terrain.reset();
    _enable = false;
}

void RecordingLayer::extractVisibleShape(scene::traverser::ShapeCollectorTable* collectors) {
    note("extract");
    _collector->reset();
    collectors->emplace(_id, _collector);
}

content::LoadingOption RecordingLayer::makeLoadingOption(scene::terrain::TileKey const& key) const {
    content::LoadingOption option;
    option.tileKey = key;
    option.group = _contentOption.group;
    return option;
}

void RecordingLayer::setContentManager(std::shared_ptr<content::IContentManager> const& contentManager) {
    note("setContentManager");
    _contentManager = contentManager;
}

void RecordingLayer::reset() {
    note("reset");
    _collector->reset();
}

void RecordingLayer::release() {
    note("release");
    _released = true;
    _enable = false;
    _contentManager.reset();
    _terrain.reset();
    _policy.reset();
}

void RecordingLayer::setEnable(bool enable) {
    note(enable ? "enable" : "disable");
    _enable = enable;
}

void RecordingLayer::setCamera(std::shared_ptr<scene::node::camera::ICamera const> const& camera) {
    note("setCamera");
    _camera = camera;
    _collector->setCamera(camera);
}

std::shared_ptr<content::reader::ITypeReader> const& StubContentManager::getTypeReader(
    content::ContentType const&) const {
    throw std::runtime_error("can't find a type");
}

}  // namespace varmo::test
