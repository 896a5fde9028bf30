#pragma once

#include <string>

namespace varmo::scene::layer {

// A tile-geometry layer that draws the detailed map of one zone at a time.
class IZoneDetail {
public:
    virtual ~IZoneDetail() = default;

    virtual void setDetailZoneId(std::string const& zoneId, std::string const& detailId) = 0;
    virtual void setDetailMinLevel(int level) = 0;
    virtual int getDetailMinLevel() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isValid() const = 0;
};

}  // namespace varmo::scene::layer
