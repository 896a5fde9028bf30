#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/io/Uri.h"

namespace varmo::app::config::uri {
class ITileUri;
}
namespace varmo::scene::panorama {
class DepthMap;
}
namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::scene::terrain {
struct TileUriFuncData;
}

namespace varmo::app::api {

// "depthmap_manager": downloads the depth map of the current panorama
// through the view's content manager, keeps it (one map at a time: the one
// whose download completed last) and turns it into a 512 x 256 depth
// texture. Render thread.
class DepthMapManager : public ApiManagerBase<IApiManager> {
public:
    using DepthMapPtr = std::shared_ptr<scene::panorama::DepthMap>;
    using UriFunction = std::function<base::io::Uri(std::string const&, int)>;

    // The default depth map's size: powers of two.
    static constexpr unsigned int kTextureWidth = 512;
    static constexpr unsigned int kTextureHeight = 256;

    DepthMapManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<DepthMapManager> Get(IAppEngine* engine, view::IRenderView* view);

    // The depth-map addresses follow the address's templates (read at each
    // call, so a later change of the address counts).
    void setUri(config::uri::ITileUri const* uri);
    // Cancels the pending download and starts one for the panorama: the
    // first template + the path without its leading "/" + "_W.png", priority
    // 0, no disk cache, kept in the memory cache.
    void downloadDepthMap(std::string const& path, std::string const& panoramaId);
    void cancelDownload();

    DepthMapPtr getDepthMap(std::string const& panoramaId) const;
    // One is held and valid.
    bool hasDepthmap(std::string const& panoramaId) const;
    bool removeDepthMap(std::string const& panoramaId);
    // Replaces whatever map is held.
    void addDepthMap(std::shared_ptr<image::ImageData> const& image, std::string const& panoramaId);

    std::shared_ptr<base::command::ICommand> const& getPendingCommand() const { return _pendingCommand; }
    std::shared_ptr<content::reader::ITypeReader> const& getImageReader() const { return _imageReader; }

    // The address of a depth map (path, k) from address templates: with one
    // template the first, with more the template k mod count; without any a
    // placeholder that never resolves.
    static base::io::Uri MakeDepthMapUri(scene::terrain::TileUriFuncData const& data, std::string const& path,
                                         int k);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override {}

private:
    void _onLoaded(std::shared_ptr<base::object::IObject> const& object, std::string const& panoramaId);

    std::unordered_map<std::string, DepthMapPtr> _depthMaps;
    std::shared_ptr<base::command::ICommand> _pendingCommand;
    std::shared_ptr<content::reader::ITypeReader> _imageReader;
    std::shared_ptr<UriFunction> _uriFunction;
};

}  // namespace varmo::app::api
