#include "varmo/geometry/font/FontRendererInfo.h"

namespace varmo::geometry::font {

FontRendererInfo::FontRendererInfo(std::string const& name_, std::shared_ptr<FtCacheContext> const& context_,
                                   std::shared_ptr<IFontRenderer> const& mainRenderer_)
    : name(name_), context(context_), mainRenderer(mainRenderer_) {}

// The renderers hold what keeps the face registered; dropping the last of
// them removes it from the FreeType cache.
FontRendererInfo::~FontRendererInfo() {
    renderers.clear();
    mainRenderer.reset();
}

std::shared_ptr<IFontRenderer> const& FontRendererInfo::getFontRenderer(std::thread::id thread) {
    auto found = renderers.find(thread);
    if (found == renderers.end()) {
        std::shared_ptr<IFontRenderer> copy = mainRenderer ? mainRenderer->copyRenderer() : nullptr;
        found = renderers.emplace(thread, std::move(copy)).first;
    }
    return found->second;
}

}  // namespace varmo::geometry::font
