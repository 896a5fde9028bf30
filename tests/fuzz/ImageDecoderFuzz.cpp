// libFuzzer entry over the image decoder as its callers use it: the header,
// a bitmap made from the header, then the decode into it; so the kinds the
// header names but the decoder refuses (16-bit PNG, CMYK JPEG) reach the
// decode. Then a decode into a bitmap of a format chosen by the input, so that
// mismatched formats and sizes are exercised too.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "FuzzSupport.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"

namespace {

using varmo::image::ImageData;
using varmo::image::ImageDecoder;
using varmo::image::ImageFormat;
using varmo::image::PixelFormat;

// Large but legal headers would spend the run allocating.
constexpr std::uint64_t kMaxFuzzPixels = 1u << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varmo::fuzz::quietLogs();
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    auto const length = static_cast<unsigned int>(size);
    varmo::base::container::ByteArray bytes(const_cast<std::uint8_t*>(data), length, true);
    ImageDecoder const decoder;
    auto const header = decoder.decodeHeader(bytes, length);
    if (header.imageFormat != ImageFormat::Unknown && header.width != 0 && header.height != 0 &&
        std::uint64_t{header.width} * header.height <= kMaxFuzzPixels) {
        // A header the decoder cannot name a pixel format for (a 16-bit PNG,
        // a CMYK JPEG) makes no bitmap: that is the documented refusal.
        try {
            ImageData bitmap(header);
            decoder.decode(&bitmap, bytes, header.imageFormat, length);
        } catch (std::logic_error const&) {
            if (header.pixelFormat != PixelFormat::Unknown) {
                __builtin_trap();
            }
        }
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
