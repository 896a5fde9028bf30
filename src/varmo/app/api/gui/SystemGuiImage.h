#pragma once

#include <memory>
#include <string>

#include "varmo/content/asset/AssetManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

// The packaged image of the system GUIs, through the view's asset manager;
// null when the view has none. A missing file gives the asset manager's
// null image, which draws as a transparent placeholder.
inline std::shared_ptr<image::ImageData> LoadSystemGuiImage(view::IRenderView const* view, std::string const& path) {
    auto const assets = view != nullptr ? view->getAssetManager() : nullptr;
    return assets ? assets->getImageDataResource(path, false) : nullptr;
}

}  // namespace varmo::app::api::gui
