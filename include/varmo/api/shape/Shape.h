#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varmo::sdk {

/// The common face of polygon and polyline shapes, local or geographic: how
/// shape layers, the dimming screen, shape animators and POIs that share
/// their transform with a shape handle them.
class Shape {
public:
    virtual ~Shape() = default;

    /// Unique among the shapes of its layer (or of the dimming screen).
    virtual std::string const& shapeID() const = 0;
    /// The owning shape layer; absent for a shape of the dimming screen.
    virtual std::optional<std::string> const& layerID() const = 0;
    /// Radians about the vertical axis, read from the engine: a write of this
    /// turn is not applied yet.
    virtual double orientation() const = 0;
    /// Turns the shape about its position (a local shape's base position;
    /// for a geographic shape, the position the engine takes from its
    /// points) to this many radians, in the engine's next frame. A value not
    /// finite is refused with one warning and nothing changes.
    virtual void setOrientation(double orientation) = 0;
    /// Whether the engine shows the shape now.
    virtual bool isShow() const = 0;
    /// A slot for the host, held strongly; the system never looks into it.
    virtual std::any const& userObject() const = 0;
    /// Replaces the host's slot; empty by default.
    virtual void setUserObject(std::any userObject) = 0;
    /// Ask the engine to show or hide the shape; applied in its next frame.
    ///@{
    virtual void show() = 0;
    virtual void hide() = 0;
    ///@}

protected:
    /// For the handle classes only.
    ///@{
    Shape() = default;
    Shape(Shape const&) = default;
    Shape& operator=(Shape const&) = default;
    ///@}
};

/// What the shape layers and the dimming screen hand back to an add: the
/// shape, or none; a list of shapes, or nothing.
template <class Handle>
using ShapeCallback = std::function<void(std::shared_ptr<Handle>)>;
template <class Handle>
using ShapeList = std::vector<std::shared_ptr<Handle>>;
template <class Handle>
using ShapeListCallback = std::function<void(std::optional<ShapeList<Handle>>)>;

}  // namespace varmo::sdk
