#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/container/ByteArray.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api {

// The images and fonts a host hands over instead of the asset folder, and the
// view's placeholder bitmap that stands in for any missing image. Images are
// kept by name (the first image of a name stays); fonts go to the engine's
// font manager. The image operations may come from any thread.
class ExternalResourceManager : public ApiManagerBase<IApiManager> {
public:
    using ImagePtr = std::shared_ptr<image::ImageData>;
    using BytesPtr = std::shared_ptr<base::container::ByteArray>;
    using FontCallbackPtr = std::shared_ptr<std::function<void()>>;

    ExternalResourceManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<ExternalResourceManager> Get(IAppEngine* engine, view::IRenderView* view);

    // False when the name is taken (the stored image stays) or the image is
    // null.
    bool addImage(std::string const& name, ImagePtr const& image);
    // Encoded JPEG, PNG or WebP bytes, decoded on the calling thread. False,
    // with nothing stored, when the name is taken or the bytes do not decode
    // into a bitmap.
    bool addImage(std::string const& name, BytesPtr const& bytes);
    bool hasImage(std::string const& name) const;
    // The image of that name, else the 1 x 1 transparent placeholder; null
    // before initialisation and after release.
    ImagePtr getImage(std::string const& name) const;
    // The placeholder alone: what a missing host image stands for.
    ImagePtr getEmptyImage() const;

    // Downloads the font by name; the callback runs when it is ready.
    void loadFont(std::string const& name, FontCallbackPtr const& callback);
    // The font manager's answer; false without one.
    bool loadFontFromMemory(std::string const& name, BytesPtr const& bytes);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override {}

private:
    using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;

    mutable base::concurrency::Spinlock _lock{200};
    std::map<std::string, ImagePtr> _images;
    ImagePtr _placeholder;
};

}  // namespace varmo::app::api
