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

    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;

    virtual std::optional<std::string> layerID() const { return std::nullopt; }

    virtual std::optional<std::int64_t> zOrder() const { return std::nullopt; }
    virtual void setZOrder(std::int64_t /*zOrder*/) {}

protected:
    Layer() = default;
};

}  // namespace varmo::sdk
