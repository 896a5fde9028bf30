#pragma once

#include <memory>

#include "varmo/app/config/ViewManagerBase.h"

namespace varmo::app::config::builder {
class PanoramaViewResult;
}
namespace varmo::app::config::uri {
class RequestUri;
class TileUri;
}  // namespace varmo::app::config::uri

namespace varmo::app::config {

// The view manager of a panorama view. initialize registers the panorama
// view document's reader, makes the view's panorama event manager and the
// panorama's API managers; each usable document tears the previous build
// down and builds the sphere terrain, the 70-degree camera, the technique,
// the service addresses and the panorama's layers from it; release takes it
// all apart. Render thread only.
class WayscopeViewManager : public ViewManagerBase {
public:
    // The content type of the panorama view document.
    static constexpr char kContentType[] = "wayscope";
    // Radians (70 degrees).
    static constexpr float kFieldOfView = 1.2217305f;

    WayscopeViewManager(IAppEngine* engine, view::IRenderView* view);
    ~WayscopeViewManager() override;

    void initialize() override;
    void release() override;
    int getType() const override { return 2; }

    // Empty before initialize and after release.
    std::shared_ptr<uri::RequestUri> const& getInfoRequestUri() const { return _infoUri; }
    std::shared_ptr<uri::RequestUri> const& getSearchRequestUri() const { return _searchUri; }
    std::shared_ptr<uri::TileUri> const& getDepthMapUri() const { return _depthMapUri; }

protected:
    // Walks the panorama's manager table in order; a manager whose class is
    // not built yet is skipped with one log line.
    void _buildInteration() override;
    void _makeCamera() override;
    bool _updateView(std::shared_ptr<IViewInfo> const& viewInfo, ObjectPtr const& result) override;
    void _makeViewInfo(std::shared_ptr<builder::PanoramaViewResult> const& result);

private:
    void _showLogo();

    std::shared_ptr<uri::RequestUri> _infoUri;
    std::shared_ptr<uri::RequestUri> _searchUri;
    std::shared_ptr<uri::TileUri> _depthMapUri;
};

}  // namespace varmo::app::config
