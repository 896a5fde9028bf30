#pragma once

#include <string>

namespace varmo::sdk {

// One linked zone of an entered zone: which zone, and which detail of it.
class ZoneLinkInfo {
public:
    // Both ids empty.
    ZoneLinkInfo() = default;
    ZoneLinkInfo(std::string zoneId, std::string detailId)
        : zoneId_(std::move(zoneId)), detailId_(std::move(detailId)) {}

    std::string const& zoneId() const { return zoneId_; }
    void setZoneId(std::string zoneId) { zoneId_ = std::move(zoneId); }
    std::string const& detailId() const { return detailId_; }
    void setDetailId(std::string detailId) { detailId_ = std::move(detailId); }

private:
    std::string zoneId_;
    std::string detailId_;
};

}  // namespace varmo::sdk
