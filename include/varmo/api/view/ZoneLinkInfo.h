#pragma once

#include <memory>
#include <string>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

/// One linked zone of an entered zone: which zone, and which detail of it.
class ZoneLinkInfo {
public:
    /// Both ids empty.
    static std::shared_ptr<ZoneLinkInfo> create() { return detail::Creation<ZoneLinkInfo>::make(); }
    /// The two IDs as given.
    static std::shared_ptr<ZoneLinkInfo> create(std::string zoneId, std::string detailId) {
        auto made = create();
        made->zoneId_ = std::move(zoneId);
        made->detailId_ = std::move(detailId);
        return made;
    }

    ZoneLinkInfo(ZoneLinkInfo const&) = delete;
    ZoneLinkInfo& operator=(ZoneLinkInfo const&) = delete;

    /// The linked zone's ID.
    std::string const& zoneId() const { return zoneId_; }
    /// See zoneId. The engine's events hand out new objects: a change here
    /// reaches nothing else.
    void setZoneId(std::string zoneId) { zoneId_ = std::move(zoneId); }
    /// The detail of the linked zone the link names (a value of
    /// ZoneManager::showZoneDetail's `detailId`).
    std::string const& detailId() const { return detailId_; }
    /// See detailId.
    void setDetailId(std::string detailId) { detailId_ = std::move(detailId); }

private:
    friend class detail::Creation<ZoneLinkInfo>;
    ZoneLinkInfo() = default;

    std::string zoneId_;
    std::string detailId_;
};

}  // namespace varmo::sdk
