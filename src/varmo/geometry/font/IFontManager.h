#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/IObject.h"
#include "varmo/geometry/font/IFontRenderer.h"

namespace varmo::geometry::font {

// The engine-wide registry of fonts by family name.
class IFontManager : public base::object::IObject {
public:
    using Callback = std::function<void()>;
    using CallbackPtr = std::shared_ptr<Callback>;

    virtual bool initialize() = 0;
    virtual void release() = 0;
    // The calling thread's renderer of the font, or of the default font while
    // the font is unknown, downloading or failed. Any thread.
    virtual std::shared_ptr<IFontRenderer> getFont(std::string const& name) = 0;
    // Starts a download when the font is nowhere yet; the callback runs on the
    // render thread when that download ends, and only then.
    virtual void loadFont(std::string const& name, CallbackPtr const& callback) = 0;
    // The first font of a name stays; empty bytes are refused.
    virtual bool loadFontFromMemory(std::string const& name,
                                    std::shared_ptr<base::container::ByteArray> const& bytes) = 0;
    // The callback is skipped when the font's download ends.
    virtual void cancelFontCallback(std::string const& name, CallbackPtr const& callback) = 0;
    // The base address later downloads use (a font is "<location>/<name>.otf");
    // downloads under way keep theirs. A manager that downloads nothing
    // ignores it. Any thread.
    virtual void setRemoteFontLocation(std::string const& location) { static_cast<void>(location); }
    // Font downloads started and not finished yet: a picture with text in
    // it is final only once this is zero. Render thread.
    virtual std::size_t getPendingCount() const { return 0; }
};

}  // namespace varmo::geometry::font
