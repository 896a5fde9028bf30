// libFuzzer entry over the image decoder: the header read, then a decode
// into the header's bitmap and into a bitmap of a format chosen by the input,
// so that mismatched formats and sizes are exercised too.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/platform/log/SystemLog.h"

namespace {

using varmo::image::ImageData;
using varmo::image::ImageDecoder;
using varmo::image::ImageFormat;
using varmo::image::PixelFormat;

// Failures are the common case here; their log lines are not wanted.
class DiscardLog final : public varmo::platform::log::SystemLog {
public:
    bool isEnabled(varmo::platform::log::LogLevel) const override { return false; }
    void write(varmo::platform::log::LogLevel, std::string const&, std::string const&) override {}
};

// Large but legal headers would spend the run allocating.
constexpr std::uint64_t kMaxFuzzPixels = 1u << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool const quiet = [] {
        varmo::common::setUseDebugConsole(false);
        varmo::platform::log::SystemLog::install(std::make_shared<DiscardLog>());
        return true;
    }();
    (void)quiet;
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    auto const length = static_cast<unsigned int>(size);
    varmo::base::container::ByteArray bytes(const_cast<std::uint8_t*>(data), length, true);
    ImageDecoder const decoder;
    auto const header = decoder.decodeHeader(bytes, length);
    if (header.pixelFormat != PixelFormat::Unknown &&
        std::uint64_t{header.width} * header.height <= kMaxFuzzPixels) {
        ImageData bitmap(header);
        decoder.decode(&bitmap, bytes, header.imageFormat, length);
    }
    if (size > 0) {
        // Any kind and accepted-or-not format against a small fixed bitmap.
        static constexpr ImageFormat kKinds[] = {ImageFormat::PNG, ImageFormat::JPEG, ImageFormat::WEBP};
        auto const format = static_cast<PixelFormat>(1 + data[size - 1] % 8);
        ImageData bitmap(header.width > 0 && header.width <= 64 ? header.width : 7,
                         header.height > 0 && header.height <= 64 ? header.height : 5, format);
        decoder.decode(&bitmap, bytes, kKinds[data[0] % 3], length);
    }
    return 0;
}
