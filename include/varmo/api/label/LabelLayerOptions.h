#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

namespace detail {

/// The rules both kinds of label layer are created with. The bridge reads
/// them back when its creation command runs, so they are stored exactly as
/// given: nothing is checked and nothing has a default.
class LabelLayerRules {
public:
    LabelLayerRules(LabelLayerRules const&) = delete;
    LabelLayerRules& operator=(LabelLayerRules const&) = delete;

    std::string const& layerID() const { return layerID_; }
    void setLayerID(std::string layerID) { layerID_ = std::move(layerID); }
    CompetitionType competitionType() const { return competitionType_; }
    void setCompetitionType(CompetitionType type) { competitionType_ = type; }
    CompetitionUnit competitionUnit() const { return competitionUnit_; }
    void setCompetitionUnit(CompetitionUnit unit) { competitionUnit_ = unit; }
    OrderingType orderType() const { return orderType_; }
    void setOrderType(OrderingType type) { orderType_ = type; }
    std::int64_t zOrder() const { return zOrder_; }
    void setZOrder(std::int64_t zOrder) { zOrder_ = zOrder; }

protected:
    LabelLayerRules(std::string layerID, CompetitionType competitionType, CompetitionUnit competitionUnit,
                    OrderingType orderType, std::int64_t zOrder)
        : layerID_(std::move(layerID)),
          competitionType_(competitionType),
          competitionUnit_(competitionUnit),
          orderType_(orderType),
          zOrder_(zOrder) {}
    ~LabelLayerRules() = default;

private:
    std::string layerID_;
    CompetitionType competitionType_;
    CompetitionUnit competitionUnit_;
    OrderingType orderType_;
    std::int64_t zOrder_;
};

}  // namespace detail

/// What a label layer is created from.
class LabelLayerOptions final : public detail::LabelLayerRules {
public:
    /// The rules as given: the layer's ID (one ID space with LOD layers),
    /// which placed labels its labels avoid, whether icon and text compete
    /// apart, the placing order within the layer, and the layer's order
    /// among label layers: a higher one places its labels first (the engine
    /// takes the low 32 bits).
    static std::shared_ptr<LabelLayerOptions> create(std::string layerID, CompetitionType competitionType,
                                                     CompetitionUnit competitionUnit, OrderingType orderType,
                                                     std::int64_t zOrder) {
        return detail::Creation<LabelLayerOptions>::make(std::move(layerID), competitionType, competitionUnit,
                                                         orderType, zOrder);
    }

private:
    friend class detail::Creation<LabelLayerOptions>;
    using LabelLayerRules::LabelLayerRules;
};

/// What a level-of-detail label layer is created from: a label layer's rules
/// and the collision radius the engine reads once, when the layer is created.
class LodLabelLayerOptions final : public detail::LabelLayerRules {
public:
    /// As LabelLayerOptions::create, with the collision radius.
    static std::shared_ptr<LodLabelLayerOptions> create(std::string layerID, CompetitionType competitionType,
                                                        CompetitionUnit competitionUnit, OrderingType orderType,
                                                        std::int64_t zOrder, float radius) {
        return detail::Creation<LodLabelLayerOptions>::make(std::move(layerID), competitionType,
                                                            competitionUnit, orderType, zOrder, radius);
    }

    /// How far apart the labels promoted from one map tile stay, in pixels
    /// of the map's tiles; not checked.
    ///@{
    float radius() const { return radius_; }
    void setRadius(float radius) { radius_ = radius; }
    ///@}

private:
    friend class detail::Creation<LodLabelLayerOptions>;
    LodLabelLayerOptions(std::string layerID, CompetitionType competitionType, CompetitionUnit competitionUnit,
                         OrderingType orderType, std::int64_t zOrder, float radius)
        : LabelLayerRules(std::move(layerID), competitionType, competitionUnit, orderType, zOrder),
          radius_(radius) {}

    float radius_;
};

}  // namespace varmo::sdk
