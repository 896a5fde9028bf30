#pragma once

#include <functional>
#include <memory>
#include <string>

#include "varmo/app/api/AsyncComponentInitializer.h"
#include "varmo/app/api/shape/ShapeBase.h"

namespace varmo::app::api::shape {

// A shape whose scene shape comes from components (C: an IShapeComponents)
// built in the background. Before its first scene shape is placed the
// stored position is an offset from the components' position; a swap of
// components keeps the offset from the old components' position.
template <class I, class C>
class ComponentShape : public ShapeBase<I> {
public:
    using typename ShapeBase<I>::Vector3;
    using ComponentsPtr = std::shared_ptr<C>;

    ComponentShape(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, std::string const& id,
                   ComponentsPtr components, Vector3 const& position, std::int32_t zOrder)
        : ShapeBase<I>(engine, view, layer, id), _components(std::move(components)),
          _componentInitializer(engine, view, id) {
        this->_position = position;
        this->_zOrder = zOrder;
    }

    ~ComponentShape() override = default;

    ComponentsPtr const& getComponents() const { return _components; }
    AsyncComponentInitializer<C> const& getComponentInitializer() const { return _componentInitializer; }

protected:
    // Background worker: the first geometry is built here.
    void _doInitialize() override {
        if (_components) {
            _components->initialize();
        }
        _componentInitializer.initialize();
    }

    void _doEnable() override {
        if (_components) {
            _components->enable();
        }
        _componentInitializer.enable();
        auto const shape = _components ? _components->getShape() : nullptr;
        if (!shape) {
            // A build that failed leaves nothing to place; whatever the old
            // components drew must not stay on the map.
            if (this->_shape && this->_shown) {
                this->_doHide();
            }
            this->_shape.reset();
            return;
        }
        if (!_placed) {
            this->_position = this->_position + _components->getComponentPosition();
            _placed = true;
        }
        this->setShape(shape);
        shape->updateTransform();
        this->_needDrawing();
        if (this->_shown) {
            this->_doShow();
        }
    }

    // The scene shape stays in the scene layer; hiding is hide's job.
    void _doDisable() override {
        _componentInitializer.disable();
        if (_components) {
            _components->disable();
        }
    }

    void _doRelease() override {
        _componentInitializer.release();
        if (_components) {
            _components->release();
        }
    }

    // New components of class Components from the record, under this
    // shape's id and current z-order, built and swapped in as below.
    template <class Components, class Data>
    void _rebuild(Data data, std::string const& taskName) {
        data.id = this->getName();
        data.zOrder = this->_zOrder;
        _changeComponents(std::make_shared<Components>(this->_engine, this->_renderView, data), taskName);
    }

    // Builds the new components in the background (only the latest of the
    // requests made while the shape is not enabled) and swaps them in.
    void _changeComponents(ComponentsPtr const& next, std::string const& taskName) {
        auto const done = std::make_shared<std::function<void()>>([this, next] { _swap(next); });
        _componentInitializer.initializeComponent(next, done, taskName);
    }

private:
    // Runs only while its request is pending, so the shape is alive and not
    // released; ends enabled even when it was disabled meanwhile.
    void _swap(ComponentsPtr const& next) {
        this->disable();
        Vector3 offset = this->_position;
        if (_placed && _components) {
            offset = offset - _components->getComponentPosition();
        }
        if (_components) {
            _components->release();
        }
        _components = next;
        this->_position = offset;
        _placed = false;
        this->enable();
        if (_placed) {
            this->setPosition(this->_position);
        }
    }

    ComponentsPtr _components;
    AsyncComponentInitializer<C> _componentInitializer;
    // Whether the stored position already includes the components' position.
    bool _placed = false;
};

}  // namespace varmo::app::api::shape
