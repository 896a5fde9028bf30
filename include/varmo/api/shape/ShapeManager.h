#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/api/shape/ShapeAnimator.h"
#include "varmo/api/shape/ShapeTypes.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class EngineInterfaceProtocol;
class MapVectorShapeManagerProtocol;
class PolygonStyleSet;
class PolylineStyleSet;
class ShapeLayer;
class ViewBase;

/// A map view's entry to its shapes: style sets, shape layers and wave
/// animators. Every change is one message to the vector shape bridge with
/// the view name last; the layer and animator tables change at once and are
/// the only local record of which object answers which ID. Without that
/// bridge, or once the view is gone (or after dispose), the tables still
/// change and nothing is sent. Main thread only.
class ShapeManager {
public:
    /// Made by the map view; keeps the view weakly.
    static std::shared_ptr<ShapeManager> create(std::weak_ptr<ViewBase> view,
                                                EngineInterfaceProtocol& engineInterface);

    ShapeManager(ShapeManager const&) = delete;
    ShapeManager& operator=(ShapeManager const&) = delete;

    /// Sent as they are, every time; nothing is kept.
    /// The engine keeps the first set it gets under an ID; a null set does
    /// nothing. A set with an entry whose width plus twice its stroke width
    /// exceeds 255 points (one byte of the engine's palette) is refused
    /// whole with one warning naming the entry.
    ///@{
    void addPolygonStyleSet(std::shared_ptr<PolygonStyleSet> const& styleSet);
    void addPolylineStyleSet(std::shared_ptr<PolylineStyleSet> const& styleSet);
    ///@}

    /// A held ID warns "ShapeLayer <ID> already exists." and answers the
    /// held layer unchanged, sending nothing. Otherwise the new layer is
    /// stored, attached to the view and the bridge, then sent; the engine
    /// keeps the low 32 bits of the drawing order, the layer all of it.
    std::shared_ptr<ShapeLayer> addShapeLayer(std::string const& layerID, std::int64_t zOrder,
                                              ShapeLayerPassType passType);
    /// The layer under the ID; null when none is.
    std::shared_ptr<ShapeLayer> getShapeLayer(std::string const& layerID) const;
    /// Empties the layer's table and detaches it from the view, then sends;
    /// an unknown ID does nothing.
    void removeShapeLayer(std::string const& layerID);

    /// A held ID answers the held animator whatever the effect; an effect
    /// that is not a WaveAnimationEffect answers none; otherwise a new
    /// animator, stored, then sent.
    std::shared_ptr<ShapeAnimator> addShapeAnimator(std::string const& animatorID,
                                                    std::shared_ptr<ShapeAnimationEffect> const& effect);
    /// Sends, then clears the animator's view so its commands fall silent.
    void removeShapeAnimator(std::string const& animatorID);
    /// Clears every animator's view and empties the table, then sends, also
    /// when it was empty.
    void clearAllShapeAnimators();
    /// The animator under the ID; null when none is.
    std::shared_ptr<ShapeAnimator> getShapeAnimator(std::string const& animatorID) const;

    /// When the map view goes: detaches and empties every layer, empties both
    /// tables and forgets the view; nothing is sent.
    void dispose();

private:
    friend class detail::Creation<ShapeManager>;
    ShapeManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapVectorShapeManagerProtocol> manager);

    template <class Send>
    void send(Send&& send) const;

    std::weak_ptr<ViewBase> view_;
    std::shared_ptr<MapVectorShapeManagerProtocol> manager_;
    std::unordered_map<std::string, std::shared_ptr<ShapeLayer>> shapeLayers_;
    detail::ShapeAnimatorTable shapeAnimators_{false};
};

}  // namespace varmo::sdk
