#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/font/IFontRenderer.h"

namespace varmo::geometry::font {

// One named font of the font manager: the renderer that loaded its bytes and
// one copy of it per calling thread. The font leaves the FreeType cache when
// the last renderer using it is gone, which is at the latest when this record
// goes.
class FontRendererInfo : public base::object::ObjectBase<base::object::IObject> {
public:
    FontRendererInfo(std::string const& name, std::shared_ptr<FtCacheContext> const& context,
                     std::shared_ptr<IFontRenderer> const& mainRenderer);
    ~FontRendererInfo() override;

    // The renderer of `thread`, made from the main renderer on first use.
    std::shared_ptr<IFontRenderer> const& getFontRenderer(std::thread::id thread);
    std::shared_ptr<IFontRenderer> const& getMainRenderer() const { return mainRenderer; }
    std::string const& getName() const { return name; }

    std::vector<IFontManager::CallbackPtr> callbacks;
    bool loading = false;

private:
    std::string name;
    std::shared_ptr<FtCacheContext> context;
    std::map<std::thread::id, std::shared_ptr<IFontRenderer>> renderers;
    std::shared_ptr<IFontRenderer> mainRenderer;
};

}  // namespace varmo::geometry::font
