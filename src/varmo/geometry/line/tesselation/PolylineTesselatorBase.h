#pragma once

#include <cstdint>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/line/tesselation/IPolylineTesselator.h"

namespace varmo::geometry::line::tesselation {

class PolylineTesselatorBase : public base::object::ObjectBase<IPolylineTesselator> {
public:
    PolylineTesselatorBase() : tesselatedPoints(1) {}

    std::vector<TesselatedLineT<float>> const& getTesselatedPoints() const override { return tesselatedPoints; }
    std::uint32_t getInfoCount() const override { return infoCount; }

protected:
    // The next output slot, emptied but keeping its storage.
    TesselatedLineT<float>* _addTesselationResult(bool hasStartCap, bool hasEndCap, style::IStyle* style) {
        if (infoCount == tesselatedPoints.size()) {
            tesselatedPoints.emplace_back();
        }
        TesselatedLineT<float>& line = tesselatedPoints[infoCount++];
        line.hasStartCap = hasStartCap;
        line.hasEndCap = hasEndCap;
        line.style = style;
        line.points.clear();
        return &line;
    }

    std::vector<TesselatedLineT<float>> tesselatedPoints;
    std::uint32_t infoCount = 0;
};

}  // namespace varmo::geometry::line::tesselation
