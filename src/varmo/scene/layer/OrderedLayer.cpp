/*
 * Holds each shape twice, by key in _contentTiles for replacement and removal, and in _shapes for
 * drawing order, so the two must change together. An addition only marks the list, and the next
 * visible frame sorts it before the extractor or the built-in loop collects from it.
 */
#include "varmo/scene/layer/OrderedLayer.h"

#include <algorithm>

namespace varmo::scene::layer {

void OrderedLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    removeShape(key);
    _contentTiles.emplace(key, shape);
    _needsSort = true;
    _shapes.push_back(shape);
}

void OrderedLayer::removeShape(terrain::TileKey const& key) {
    auto const found = _contentTiles.find(key);
    if (found == _contentTiles.end()) {
        return;
    }
    // Compares pointers and removes one entry, so a shape added under two keys stays listed for
    // the other key.
    auto const listed = std::find(_shapes.begin(), _shapes.end(), found->second);
    if (listed != _shapes.end()) {
        _shapes.erase(listed);
    }
    _contentTiles.erase(found);
}

void OrderedLayer::extractVisibleShape(traverser::ShapeCollectorTable* collectors) {
    _shapeCollector->reset();
    // A hidden or disabled frame files an empty collector and leaves a pending sort for later.
    if (_enable && _visible) {
        _checkResetTime();
        // Only after additions, and at most once a frame.
        if (_needsSort) {
            std::stable_sort(_shapes.begin(), _shapes.end(), [](ShapePtr const& a, ShapePtr const& b) {
                return a->getZOrder() < b->getZOrder();
            });
            _needsSort = false;
        }
        if (_extractor) {
            _extractor->extract(_shapes, *_shapeCollector);
        } else {
            for (auto const& shape : _shapes) {
                if (shape && shape->extractScene(_shapeCollector.get())) {
                    _shapeCollector->addShapes(shape);
                }
            }
        }
    }
    if (collectors != nullptr) {
        collectors->emplace(_id, _shapeCollector);
    }
}

void OrderedLayer::removeAllShapes() {
    _shapes.clear();
    _contentTiles.clear();
}

}  // namespace varmo::scene::layer
