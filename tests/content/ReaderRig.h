/*
 * Lets a test play the network for the content manager: load() starts a request and notes which
 * download it caused, deliver() answers that download with bytes, and the framesUntil calls run
 * the manager until the completion has reported. The completion writes into a Delivery that the
 * returned Request shares, so the test reads the outcome there. Nothing advances by itself between
 * frames except work already handed to the processing worker.
 */
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeDownloader.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::test {

// The real content manager with one processing worker, fed by a downloader
// that the test answers. A frame is one execute.
class ReaderRig {
public:
    using ObjectPtr = std::shared_ptr<base::object::IObject>;

    // Counts calls apart from the result, so a completion that brought null still differs from one
    // that has not run, and a second call shows.
    struct Delivery {
        int calls = 0;
        ObjectPtr result;
    };
    struct Request {
        std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
        std::shared_ptr<base::command::ICommand> command;
        // The option the manager hands the downloader and the reader.
        std::shared_ptr<content::LoadingOption> option;
        // Index into the downloader's list, which deliver() uses to answer this request and not
        // another.
        std::size_t download = 0;
    };

    // The ordering that drainWorker() relies on holds for the default of one worker.
    explicit ReaderRig(int processingWorkers = 1) {
        assets->setRootPath(dir.path());
        assets->setDocumentDirectoryPath(dir.path());
        assets->setCacheDirectoryPath(dir.path());
        manager = std::make_shared<content::AsyncContentManager>(
            content::ContentManagerOption{2, 1, processingWorkers, 10, 5, 5, 0, 1}, assets);
        // The lambda captures this and fills the downloader member, which is null until the
        // manager calls the factory; a copied rig would leave it pointing at the first one, hence
        // the deleted copies.
        manager->setDownloaderFactory([this](auto const&, int, int) {
            downloader = std::make_shared<FakeDownloader>();
            return downloader;
        });
        manager->initialize();
        manager->setExcutionTime(1000);
    }
    ~ReaderRig() { manager->release(); }
    ReaderRig(ReaderRig const&) = delete;
    ReaderRig& operator=(ReaderRig const&) = delete;

    // A memory-cached, disk-cached request of the type for the tile.
    Request load(content::ContentType const& type, content::LoadingTileKey const& key = {0, 0, 0},
                 std::string const& url = "") {
        content::LoadingOption option;
        // Without a url the address is built from type and key, so key {3, 1, 2} ends in /3/1/2
        // and different tiles get different addresses.
        option.uri = url.empty()
                         ? "http://tiles.test/" + type.getName() + "/" + std::to_string(std::get<0>(key)) +
                               "/" + std::to_string(std::get<1>(key)) + "/" + std::to_string(std::get<2>(key))
                         : url;
        option.contentType = type;
        option.tileKey = key;
        option.memoryCache = true;
        option.cacheType = 0;
        Request r;
        auto delivery = r.delivery;
        r.command = manager->load(
            option, nullptr,
            std::make_shared<content::IContentManager::Completion>([delivery](ObjectPtr result) {
                ++delivery->calls;
                delivery->result = std::move(result);
            }));
        // Takes the newest download as this request's own, so the load must have added one before
        // it returned.
        r.download = downloader->downloads.size() - 1;
        r.option = downloader->downloads.back().option;
        return r;
    }
    void deliver(Request const& r, std::shared_ptr<base::container::ByteArray> const& bytes) {
        downloader->deliverBytes(r.download, bytes);
    }
    // Frames until done() holds (work runs on the worker meanwhile).
    bool framesUntil(std::function<bool()> const& done) {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            manager->execute();
            std::this_thread::yield();
        }
        // Asks again after the loop, so a condition met by the last frame before the deadline
        // still counts; done() must bear repeated calls.
        return done();
    }
    bool framesUntilDelivered(Request const& r) {
        return framesUntil([&] { return r.delivery->calls > 0; });
    }
    // Returns once the worker has run everything queued before this call:
    // it has one thread and runs work of one priority in order.
    void drainWorker() {
        // Shared with the queued work, so the promise still exists if the worker gets to it after
        // the wait below has timed out.
        auto reached = std::make_shared<std::promise<void>>();
        auto future = reached->get_future();
        manager->requestProcessing(
            std::make_shared<content::IContentManager::Work>([reached] { reached->set_value(); }), nullptr,
            base::invoke::PriorityNormal);
        future.wait_for(std::chrono::seconds(20));
    }
    std::vector<bool> confirmsOf(Request const& r) const { return downloader->confirmsOf(r.option); }
    std::size_t downloadCount() const { return downloader->downloads.size(); }

    // Declared first and so destroyed last, after the manager and assets that use its path.
    ScopedTempDir dir{"varmo-readers"};
    std::shared_ptr<content::asset::AssetManager> assets = std::make_shared<content::asset::AssetManager>();
    std::shared_ptr<FakeDownloader> downloader;
    std::shared_ptr<content::AsyncContentManager> manager;
};

// Bytes 0, 1, 2, ... of the given length.
inline std::shared_ptr<base::container::ByteArray> countingBytes(unsigned int length) {
    auto bytes = std::make_shared<base::container::ByteArray>(length);
    // Values wrap at 256: with length 300, byte 256 is 0 and byte 299 is 43.
    for (unsigned int i = 0; i < length; ++i) {
        bytes->writeUint8(static_cast<unsigned char>(i));
    }
    // Writing moved the position to the end; rewound, a reader starts at the first byte.
    bytes->setPosition(0);
    return bytes;
}

}  // namespace varmo::test
