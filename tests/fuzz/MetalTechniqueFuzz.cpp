// A technique description through the view-information reader of the Metal
// back end, which builds the view's technique from it on the project's Metal
// layer: texture targets, render passes (also into targets it does not
// create), commands with their clear pipelines and the effect files the
// passes name with their shaders (those are the packaged ones). The view
// document is a fixed, usable one naming the fuzzed technique.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ViewFuzzSupport.h"
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/platform/metal/Metal.h"

namespace {

std::string const kDocument = R"({
  "terrain": {"system": "map"},
  "technique": "fuzz",
  "maps": {"basemap": {"name": "base", "layers": [{"id": "vector", "config": "vector"}]}}
})";

// One Metal device for the whole run, prepared as a started engine's: its
// drawable and default target give the pipelines their formats.
struct MetalBackEnd {
    MetalBackEnd() {
        info.deviceType = 3;
        info.metalDevice = varmo::platform::metal::createSystemDefaultDevice();
        info.metalLayer = std::make_shared<varmo::platform::metal::CAMetalLayer>();
        info.metalLayer->setDevice(info.metalDevice);
        device = std::make_unique<varmo::graphics::MetalGraphicsDevice>(info, nullptr);
        device->setViewSize({64u, 64u});
        device->initialize();
        device->getRenderingManager()->initialize();
        device->getRenderingManager()->prepare({64u, 64u});
    }
    varmo::graphics::device::GraphicsDeviceInfo info;
    std::unique_ptr<varmo::graphics::MetalGraphicsDevice> device;
};

MetalBackEnd& backEnd() {
    static MetalBackEnd metal;
    return metal;
}

class MetalDocumentView final : public varmo::fuzz::DocumentView {
public:
    using DocumentView::DocumentView;
    varmo::graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return backEnd().device.get(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    // A view per input: its asset manager keeps what it has read.
    MetalDocumentView view("svc/config/techniques/fuzz");
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    view.accessor->serve(bytes);
    fuzz::readViewDocument<app::config::reader::JsonTypeReaderToMetalMapViewResult>(
        view, fuzz::ownedBytes(reinterpret_cast<const std::uint8_t*>(kDocument.data()), kDocument.size()));
    return 0;
}
