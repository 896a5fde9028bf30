#pragma once

// The view the view-information reader of the OpenGL ES back end reads for,
// without GL: the graphics test doubles' view and device, and an asset
// manager over the packaged files in which one file can be the fuzz input.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DataPaths.h"
#include "FuzzSupport.h"
#include "graphics/core/GraphicsDoubles.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/IAssetAccessor.h"

namespace varmo::fuzz {

// Packaged files from the project's asset folder; the file at `fuzzedPath`
// is whatever was last given to serve.
class FuzzAssetAccessor final : public base::object::ObjectBase<content::asset::IAssetAccessor> {
public:
    explicit FuzzAssetAccessor(std::string fuzzedPath) : _fuzzedPath(std::move(fuzzedPath)) {}
    void serve(std::shared_ptr<base::container::ByteArray> bytes) { _fuzzed = std::move(bytes); }

    void setRootPath(std::string const& path) override { _root = path; }
    bool isCachable() override { return false; }
    std::string getAssetPath(std::string const& path) override { return _root + "/" + path; }
    std::shared_ptr<base::container::ByteArray> getAssetChunk(std::string const& fullPath) override {
        if (fullPath == getAssetPath(_fuzzedPath)) {
            if (!_fuzzed) return _null;
            _fuzzed->setPosition(0);
            return _fuzzed;
        }
        std::ifstream in(fullPath, std::ios::binary);
        if (!in) return _null;
        std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return ownedBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    std::shared_ptr<base::container::ByteArray> const& getNullChunk() override { return _null; }

private:
    std::string const _fuzzedPath;
    std::string _root;
    std::shared_ptr<base::container::ByteArray> _fuzzed;
    std::shared_ptr<base::container::ByteArray> _null = std::make_shared<base::container::ByteArray>();
};

class DocumentView : public test::graphics::FakeRenderView {
public:
    explicit DocumentView(std::string const& fuzzedPath)
        : accessor(std::make_shared<FuzzAssetAccessor>(fuzzedPath)) {
        device->info.deviceType = 0;
        assets->setAssetAccessor(accessor);
        assets->setRootPath(VARMO_FUZZ_ASSETS);
    }
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }

    std::shared_ptr<FuzzAssetAccessor> accessor;
    std::shared_ptr<content::asset::AssetManager> assets = std::make_shared<content::asset::AssetManager>();
};

// Reads `document` with the view-information reader `Reader` (the OpenGL ES
// one unless said otherwise); traps unless it answers exactly once, with a
// result.
template <class Reader = app::config::reader::JsonTypeReaderToViewResult>
void readViewDocument(DocumentView& view, std::shared_ptr<base::container::ByteArray> const& document) {
    Reader reader(&view, "ViewManager_map");
    int calls = 0;
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [&calls](std::shared_ptr<base::object::IObject> object) {
            ++calls;
            if (!object) __builtin_trap();
        });
    reader.read(document, nullptr, callback);
    reader.release();
    if (calls != 1) __builtin_trap();
}

}  // namespace varmo::fuzz
