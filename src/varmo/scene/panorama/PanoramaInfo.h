#pragma once

#include <string>

#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/panorama/PanoramaDefines.h"

namespace varmo::scene::panorama {

// The panorama the sphere shows or is about to show. The sphere's tile and
// depth-map addresses are made from the image path.
class PanoramaInfo {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    PanoramaInfo() = default;
    virtual ~PanoramaInfo() = default;
    PanoramaInfo(PanoramaInfo const&) = default;
    PanoramaInfo& operator=(PanoramaInfo const&) = default;

    std::string const& getPanoId() const { return _panoId; }
    void setPanoId(std::string const& id) { _panoId = id; }
    std::string const& getImagePath() const { return _imagePath; }
    void setImagePath(std::string const& path) { _imagePath = path; }
    std::string const& getVersion() const { return _version; }
    void setVersion(std::string const& version) { _version = version; }
    // Whether the panorama's masking shapes are shown over its picture.
    bool getShotTool() const { return _shotTool; }
    // True exactly for "102", "200" and "202".
    void setShotTool(std::string const& tool);
    // The panorama's own position (EPSG:3857).
    Vector3 const& getPanoCoord() const { return _panoCoord; }
    void setPanoCoord(Vector3 const& coord) { _panoCoord = coord; }
    // Where the sphere's tile nodes stand: the previous panorama's position
    // until this one is shown.
    Vector3 const& getNodeCoord() const { return _nodeCoord; }
    void setNodeCoord(Vector3 const& coord) { _nodeCoord = coord; }

private:
    std::string _panoId = INVALID_PANOID;
    std::string _imagePath;
    std::string _version;
    bool _shotTool = false;
    Vector3 _panoCoord = Vector3::Zero();
    Vector3 _nodeCoord = Vector3::Zero();
};

}  // namespace varmo::scene::panorama
