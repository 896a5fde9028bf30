/*
 * Gives the reader tests a shared fixture. SetUp starts the rig and points its asset manager at
 * the test assets, and load sends a request through that view's content manager. No other thread
 * runs the frames, so load calls execute itself until the completion has counted an answer or
 * twenty seconds have passed.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DataPaths.h"
#include "content/ReadNow.h"
#include "support/OutsideService.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/IObject.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/content/reader/ITypeReader.h"
#include "view/RenderViewRig.h"

namespace varmo::test::readers {

// A real render view on Mesa whose packaged files are tests/assets.
class ReaderViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!rig.start(why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        rig.assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        rig.assets->setRootPath(VARMO_TEST_ASSETS);
        rig.view->setViewport({0, 0, view::RenderViewRig::kWidth, view::RenderViewRig::kHeight});
    }

    // Loads through the view's content manager and runs its frames until the
    // requester is answered (bounded, for a server that never answers).
    std::shared_ptr<base::object::IObject> load(std::string const& url, std::string const& type, bool memory,
                                                int* calls = nullptr) {
        content::LoadingOption option;
        option.uri = url;
        option.contentType = type;
        option.memoryCache = memory;
        // The counter and the result live on the heap, shared with the completion. After a timeout
        // load returns while the request may still be pending, and a late answer must not write
        // into a stack frame that is gone.
        auto delivered = std::make_shared<int>(0);
        auto result = std::make_shared<std::shared_ptr<base::object::IObject>>();
        rig.view->getContentManager()->load(
            option, nullptr,
            std::make_shared<content::IContentManager::Completion>(
                [delivered, result](std::shared_ptr<base::object::IObject> object) {
                    ++*delivered;
                    *result = std::move(object);
                }));
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (*delivered == 0 && std::chrono::steady_clock::now() < deadline) {
            rig.view->getContentManager()->execute();
            std::this_thread::yield();
        }
        // A timeout leaves the count at 0 and the result null, so a caller passing calls can tell
        // an unanswered request from one answered with null.
        if (calls != nullptr) {
            *calls = *delivered;
        }
        return *result;
    }

    view::RenderViewRig rig;
};

}  // namespace varmo::test::readers
