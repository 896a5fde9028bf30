#pragma once

#include <memory>
#include <string>

namespace varmo::sdk {

/// One linked zone of an entered zone: which zone, and which detail of it.
class ZoneLinkInfo {
public:
    /// Both ids empty.
    static std::shared_ptr<ZoneLinkInfo> create() { return std::shared_ptr<ZoneLinkInfo>(new ZoneLinkInfo()); }
    static std::shared_ptr<ZoneLinkInfo> create(std::string zoneId, std::string detailId) {
        auto made = create();
        made->zoneId_ = std::move(zoneId);
        made->detailId_ = std::move(detailId);
        return made;
    }

    ZoneLinkInfo(ZoneLinkInfo const&) = delete;
    ZoneLinkInfo& operator=(ZoneLinkInfo const&) = delete;

    std::string const& zoneId() const { return zoneId_; }
    void setZoneId(std::string zoneId) { zoneId_ = std::move(zoneId); }
    std::string const& detailId() const { return detailId_; }
    void setDetailId(std::string detailId) { detailId_ = std::move(detailId); }

private:
    ZoneLinkInfo() = default;

    std::string zoneId_;
    std::string detailId_;
};

}  // namespace varmo::sdk
