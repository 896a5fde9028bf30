#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varmo::sdk {

/// What every layer object of a map view offers, so that a host or a manager
/// can handle layers of different kinds alike. Emptying the items and the
/// visibility flag are offered by every layer; a layer kind without an ID or a
/// drawing order answers nothing for them and ignores a z-order write.
class Layer {
public:
    virtual ~Layer() = default;

    Layer(Layer const&) = delete;
    Layer& operator=(Layer const&) = delete;

    /// Drops the items from the layer object's own tables; what else happens
    /// is the layer kind's business.
    virtual void removeAllItems() = 0;

    /// Whether the engine shows the layer, asked of it at every read; false
    /// while the layer cannot reach its bridge or its view.
    virtual bool visible() const = 0;
    /// Shows or hides the whole layer in a later frame, so visible() answers
    /// the old value until the command has run.
    virtual void setVisible(bool visible) = 0;

    /// The ID the layer was made with; none for a kind without one (the GUI
    /// layers).
    virtual std::optional<std::string> layerID() const { return std::nullopt; }

    /// The drawing order the layer was made with or last given; none for a
    /// kind without one.
    virtual std::optional<std::int64_t> zOrder() const { return std::nullopt; }
    /// Label layers store the order and send it; shape and route layers only
    /// store it (the engine keeps the order they were made with); a kind
    /// without one ignores it.
    virtual void setZOrder(std::int64_t /*zOrder*/) {}

protected:
    /// For the layer kinds.
    Layer() = default;
};

}  // namespace varmo::sdk
