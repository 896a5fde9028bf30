/*
 * Reads size and pixel format from JPEG, PNG and WebP data and decodes the pixels into a bitmap
 * the caller has already created. decodeHeader picks a reader by the leading bytes and fills an
 * ImageHeader, from which a matching ImageData can be built. The decode calls then compare the
 * size in the data with the bitmap's before a library writes rows into it using its stride; the
 * RGB565 path goes through a small strip of RGB rows instead. Failures show as a false result or a
 * header left at its defaults, with a reason sent to the thread's innermost FailureCapture or the
 * log.
 */
#include "varmo/image/ImageDecoder.h"

// jpeglib.h needs the declarations of stdio.h first.
#include <cstdarg>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::image {

namespace {

using base::container::ByteArray;
using common::kTagCore;

// Null while no capture is active on this thread. Being thread_local, it does not see failures
// raised on other threads.
thread_local ImageDecoder::FailureCapture* tCapture = nullptr;

// One failure: kept by the thread's capture, or logged.
void failed(const char* format, ...) VARMO_PRINTF_FORMAT(1, 2);
void failed(const char* format, ...) {
    // Longer messages are cut to 511 characters and a terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (tCapture != nullptr) {
        tCapture->take(text);
        return;
    }
    // The finished text goes in as an argument, so a percent sign in a library's message is not
    // read as a format.
    common::log2Error(kTagCore, "%s", text);
}

// Frees a TurboJPEG handle on every way out of a decoder step.
class TjHandle {
public:
    // The handle is null when the library cannot create one, so users test get() before the first
    // call.
    TjHandle() : _handle(tjInitDecompress()) {}
    ~TjHandle() {
        if (_handle != nullptr) {
            tjDestroy(_handle);
        }
    }
    // Copies are ruled out because two owners would destroy the same handle twice.
    TjHandle(TjHandle const&) = delete;
    TjHandle& operator=(TjHandle const&) = delete;
    tjhandle get() const { return _handle; }

private:
    tjhandle _handle;
};

// Frees what libpng's simplified reader holds, whatever happened.
class PngImage {
public:
    PngImage() {
        // libpng expects a zeroed structure with the version set before the first call; the zeroed
        // state is also what lets png_image_free find nothing to release if reading never began.
        std::memset(&_image, 0, sizeof(_image));
        _image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&_image); }
    PngImage(PngImage const&) = delete;
    PngImage& operator=(PngImage const&) = delete;
    png_image* operator->() { return &_image; }
    png_image* get() { return &_image; }

private:
    png_image _image;
};

// A side of exactly kMaxSide passes. The header readers call this before they fill in a header, so
// an oversized image yields no dimensions to allocate from.
bool withinSideCap(unsigned int width, unsigned int height) {
    if (width > ImageDecoder::kMaxSide || height > ImageDecoder::kMaxSide) {
        failed("image too large: %u x %u (at most %u a side)", width, height, ImageDecoder::kMaxSide);
        return false;
    }
    return true;
}

// The decoders write the image's rows with the bitmap's stride: a bitmap of
// another size would be overrun or left half written.
bool sizeMatches(ImageData const& image, unsigned int width, unsigned int height) {
    // A larger bitmap is refused as well as a smaller one; the sizes must be equal.
    if (image.getWidth() != width || image.getHeight() != height) {
        failed("image decoder: the bitmap is %u x %u, the image %u x %u", image.getWidth(),
                  image.getHeight(), width, height);
        return false;
    }
    return true;
}

// Fully transparent pixels become transparent white, whatever colour the file
// kept under them, so that filtered texture edges do not pick up dark fringes.
// Four pixels at a time: this pass runs over every decoded RGBA PNG.
void whitenTransparent(unsigned char* pixels, std::size_t count) {
    // Alpha is the fourth byte in memory, which is the top byte of a 32-bit word on a
    // little-endian host and the bottom byte on a big-endian one. The bytes FF FF FF 00 therefore
    // read as 0x00FFFFFF or 0xFFFFFF00.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    constexpr std::uint32_t kAlphaMask = kLittle ? 0xFF000000u : 0x000000FFu;
    constexpr std::uint32_t kClearWhite = kLittle ? 0x00FFFFFFu : 0xFFFFFF00u;
    using U32x4 = std::uint32_t __attribute__((vector_size(16)));
    U32x4 const alpha = {kAlphaMask, kAlphaMask, kAlphaMask, kAlphaMask};
    U32x4 const white = {kClearWhite, kClearWhite, kClearWhite, kClearWhite};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        U32x4 v;
        // memcpy allows a pixel pointer that is not aligned to 16 bytes.
        std::memcpy(&v, pixels + i * 4, sizeof(v));
        // The comparison yields all ones in each lane whose alpha is 0 and zeros elsewhere, ready
        // for use as a mask.
        U32x4 const clear = (U32x4)((v & alpha) == 0);
        // Keeps the lanes with any alpha and replaces the rest: 10 20 30 00 becomes FF FF FF 00,
        // while 10 20 30 01 stays as it is.
        v = (v & ~clear) | (white & clear);
        std::memcpy(pixels + i * 4, &v, sizeof(v));
    }
    // Handles the 0 to 3 pixels left over: a count of 10 takes two batches of four and two single
    // steps.
    for (; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, pixels + i * 4, 4);
        v = (v & kAlphaMask) != 0 ? v : kClearWhite;
        std::memcpy(pixels + i * 4, &v, 4);
    }
}

bool decodePng(ImageData* image, const unsigned char* data, std::size_t length) {
    PngImage png;
    // Parses only the header, which makes width and height available for the size check before any
    // pixel is written.
    if (!png_image_begin_read_from_memory(png.get(), data, length)) {
        failed("png_image_begin_read_from_memory error");
        return false;
    }
    png_uint_32 format = 0;
    unsigned int componentSize = 1;
    switch (image->getPixelFormat()) {
        case PixelFormat::Gray:
        case PixelFormat::Stencil8:
            format = PNG_FORMAT_GRAY;
            break;
        case PixelFormat::GrayAlpha:
            format = PNG_FORMAT_GA;
            break;
        case PixelFormat::RGB888:
            format = PNG_FORMAT_RGB;
            break;
        case PixelFormat::RGBA8888:
            format = PNG_FORMAT_RGBA;
            break;
        // The linear format delivers 16-bit components, so the stride below has to be halved.
        case PixelFormat::Depth16:
            format = PNG_FORMAT_LINEAR_Y;
            componentSize = 2;
            break;
        default:
            failed("png decoder: unsupported pixel format: %d",
                      static_cast<int>(image->getPixelFormat()));
            return false;
    }
    if (!sizeMatches(*image, png->width, png->height)) {
        return false;
    }
    // Replaces the format found in the file with the bitmap's, which makes libpng convert while it
    // reads.
    png->format = format;
    // libpng counts the stride in components, not bytes: a Depth16 row of 5 pixels takes 12 bytes
    // with padding, which is a stride of 6.
    png_int_32 const stride = static_cast<png_int_32>(image->getLineByteLength() / componentSize);
    // The last argument, the colour map, can be null because none of the formats chosen above is
    // palette based.
    if (!png_image_finish_read(png.get(), nullptr, image->getBuffer(), stride, nullptr)) {
        failed("png_image_finish_read error");
        return false;
    }
    if (image->getPixelFormat() == PixelFormat::RGBA8888) {
        // RGBA rows are a multiple of 4 bytes by nature and carry no padding, so the whole buffer
        // can be treated as one run of pixels.
        whitenTransparent(image->getBuffer(), std::size_t{image->getWidth()} * image->getHeight());
    }
    return true;
}

bool decodeJpeg(ImageData* image, const unsigned char* data, std::size_t length) {
    int pixelFormat = 0;
    switch (image->getPixelFormat()) {
        case PixelFormat::Gray:
        case PixelFormat::Stencil8:
            pixelFormat = TJPF_GRAY;
            break;
        case PixelFormat::RGB888:
            pixelFormat = TJPF_RGB;
            break;
        // RGB565 ends here too; that format is served by decodeJpegToRgb565.
        default:
            failed("unsupported jpeg pixel format: %d", static_cast<int>(image->getPixelFormat()));
            return false;
    }
    TjHandle handle;
    if (handle.get() == nullptr) {
        // Without a handle the library keeps its message globally, which the null argument asks
        // for.
        failed("%s", tjGetErrorStr2(nullptr));
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // Reads just the header; its width and height must agree with the bitmap before the buffer is
    // handed over.
    if (tjDecompressHeader3(handle.get(), data, length, &width, &height, &subsampling, &colorspace) != 0) {
        failed("%s", tjGetErrorStr2(handle.get()));
        return false;
    }
    if (!sizeMatches(*image, static_cast<unsigned int>(width), static_cast<unsigned int>(height))) {
        return false;
    }
    // A progressive file may carry thousands of tiny scans that each cost a
    // pass over the image; the library stops such files early. Any warning
    // already fails the decode, but the library would first finish the whole
    // image: data that ends early (a few bytes declaring a huge picture)
    // would be decoded row by row from made-up zeros. Stopping at the
    // warning keeps the cost in proportion to the bytes received.
    int const flags = TJFLAG_FASTDCT | TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
    // The pitch is the padded stride, 16 bytes for 5 RGB pixels, so that rows land where ImageData
    // looks for them. A failure may leave earlier rows already written.
    if (tjDecompress2(handle.get(), data, length, image->getBuffer(), width,
                      static_cast<int>(image->getLineByteLength()), height, pixelFormat, flags) != 0) {
        failed("%s", tjGetErrorStr2(handle.get()));
        return false;
    }
    return true;
}

// ---- JPEG to RGB565 in strips ----
//
// The library reports errors by longjmp. A jump skips destructors, so the
// function that calls setjmp holds only trivially destructible locals and
// everything it needs lives in JpegStrips.

struct JpegStripErrors {
    jpeg_error_mgr base;  // first: the library hands back &base
    // Filled by setjmp in runJpegStrips and valid only while that call is still running.
    std::jmp_buf jump;
};

// Installed as error_exit, which must not return to the library. The message is formatted and
// reported before the jump, so any string that failed builds for the capture is already destroyed
// when the stack is cut back.
[[noreturn]] void jpegStripFail(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    failed("%s", message);
    std::longjmp(reinterpret_cast<JpegStripErrors*>(cinfo->err)->jump, 1);
}

// Any warning (damaged or missing data) ends the decode at once, as for the
// whole-image decode above: data that ends early would otherwise be decoded
// row by row from made-up zeros.
void jpegStripMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; zero and above are trace messages, which are dropped.
    if (level < 0) {
        jpegStripFail(cinfo);
    }
}

// Progressive files with very many tiny scans are stopped, as above.
constexpr int kMaxJpegScans = 500;

void jpegStripProgress(j_common_ptr cinfo) {
    // The cast below holds only for a decompressor. Scan 500 is still accepted, and scan 501 ends
    // the decode.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        failed("jpeg decoder: more than %d scans", kMaxJpegScans);
        std::longjmp(reinterpret_cast<JpegStripErrors*>(cinfo->err)->jump, 1);
    }
}

// Rows decoded per batch: enough for the tallest row group the library
// hands out at once, few enough to stay in the first-level cache.
constexpr unsigned int kJpegStripRows = 16;

// Lives in the frame of decodeJpegStrips, which the jump does not unwind, so its contents are
// still defined after an error and can be cleaned up there.
struct JpegStrips {
    jpeg_decompress_struct cinfo;
    JpegStripErrors errors;
    jpeg_progress_mgr progress;
    JSAMPROW rows[kJpegStripRows];
    // Says whether cinfo was set up and has to be destroyed.
    bool created;
};

// The jump target of every library error during the decode.
bool runJpegStrips(JpegStrips* state, ImageData* image, const unsigned char* data, unsigned long length,
                   unsigned char* strip) {
    jpeg_decompress_struct* cinfo = &state->cinfo;
    // Returns 0 on the direct call and 1 after a jump. The handlers have already reported the
    // reason, so this branch only ends the decode.
    if (setjmp(state->errors.jump)) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    // Set only once creation has succeeded; an error inside the call above jumps past this line
    // and leaves it false.
    state->created = true;
    // Has to follow jpeg_create_decompress, which clears the structure except for the error
    // manager and client data.
    cinfo->progress = &state->progress;
    jpeg_mem_src(cinfo, data, length);
    jpeg_read_header(cinfo, TRUE);
    // Grayscale and CMYK files stop here, before decoding starts.
    if (cinfo->jpeg_color_space != JCS_YCbCr && cinfo->jpeg_color_space != JCS_RGB) {
        failed("jpeg decoder: colour space %d has no RGB565 form",
                  static_cast<int>(cinfo->jpeg_color_space));
        return false;
    }
    // These choices belong between jpeg_read_header, which sets defaults for them, and
    // jpeg_start_decompress, which acts on them.
    cinfo->out_color_space = JCS_EXT_RGB;
    cinfo->dct_method = JDCT_IFAST;
    // Also protects the strip, whose lines were sized from the bitmap's width and not from the
    // file's.
    if (!sizeMatches(*image, cinfo->image_width, cinfo->image_height)) {
        return false;
    }
    jpeg_start_decompress(cinfo);
    // The strip has room for 3 bytes a pixel; more components would overrun its lines.
    if (cinfo->output_components != 3) {
        failed("jpeg decoder: %d components", cinfo->output_components);
        return false;
    }
    unsigned int const width = image->getWidth();
    std::size_t const stripLine = std::size_t{width} * 3;
    for (unsigned int i = 0; i < kJpegStripRows; ++i) {
        // With a width of 100 a line takes 300 bytes, so rows[2] points at byte 600 of the strip.
        state->rows[i] = strip + i * stripLine;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        // Taken before the read, because jpeg_read_scanlines moves output_scanline on. It is the
        // image row of the batch's first line.
        unsigned int const y = cinfo->output_scanline;
        // The library may deliver fewer rows than asked for, so the loops go by `got`.
        unsigned int const got = jpeg_read_scanlines(cinfo, state->rows, kJpegStripRows);
        // Without this exit, a read that makes no progress would repeat forever.
        if (got == 0) {
            failed("jpeg decoder: no rows past row %u", y);
            return false;
        }
        // The second condition keeps the writes inside the bitmap whatever the library reports.
        for (unsigned int i = 0; i < got && y + i < image->getHeight(); ++i) {
            PixelFormatConverter::RGBRowToRGB565(
                image->getBuffer() + std::size_t{y + i} * image->getLineByteLength(), state->rows[i], width);
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool decodeJpegStrips(ImageData* image, const unsigned char* data, std::size_t length) {
    if (image->getPixelFormat() != PixelFormat::RGB565) {
        failed("jpeg decoder: RGB565 wanted, not pixel format %d",
                  static_cast<int>(image->getPixelFormat()));
        return false;
    }
    // Owned by this function and not by runJpegStrips, so its destructor runs normally even after
    // a jump. A width of 100 needs 4800 bytes.
    std::vector<unsigned char> strip(std::size_t{image->getWidth()} * 3 * kJpegStripRows);
    JpegStrips state;
    std::memset(&state, 0, sizeof(state));
    // Fills in the default handlers, so the replacements below must come after it. It also has to
    // precede runJpegStrips, as creating the decompressor can already raise an error.
    state.cinfo.err = jpeg_std_error(&state.errors.base);
    state.errors.base.error_exit = jpegStripFail;
    state.errors.base.emit_message = jpegStripMessage;
    state.progress.progress_monitor = jpegStripProgress;
    bool const ok = runJpegStrips(&state, image, data, static_cast<unsigned long>(length), strip.data());
    // Reached after success, a plain failure and a jump alike, so the library's memory is released
    // once in each case.
    if (state.created) {
        jpeg_destroy_decompress(&state.cinfo);
    }
    return ok;
}

bool decodeWebp(ImageData* image, const unsigned char* data, std::size_t length) {
    WebPDecoderConfig config;
    // Besides setting defaults, this checks that the linked library matches the headers.
    if (!WebPInitDecoderConfig(&config)) {
        failed("# InitDecoderConfig Error! Library version mismatch\n");
        return false;
    }
    WEBP_CSP_MODE mode = MODE_RGBA;
    switch (image->getPixelFormat()) {
        case PixelFormat::RGB888:
            mode = MODE_RGB;
            break;
        case PixelFormat::RGBA8888:
            mode = MODE_RGBA;
            break;
        default:
            failed("webp error: unsupported pixel format: %d", static_cast<int>(image->getPixelFormat()));
            return false;
    }
    VP8StatusCode status = WebPGetFeatures(data, length, &config.input);
    if (status != VP8_STATUS_OK) {
        failed("webp error: %d", static_cast<int>(status));
        return false;
    }
    if (!sizeMatches(*image, static_cast<unsigned int>(config.input.width),
                     static_cast<unsigned int>(config.input.height))) {
        return false;
    }
    config.output.colorspace = mode;
    // Makes the library write straight into the bitmap; stride and size below tell it where rows
    // start and where the buffer ends.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image->getBuffer();
    config.output.u.RGBA.stride = static_cast<int>(image->getLineByteLength());
    config.output.u.RGBA.size = image->getLength();
    status = WebPDecode(data, length, &config);
    // Frees nothing of ours (the memory is external) but whatever the
    // library kept for the decode.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        failed("webp error: %d", static_cast<int>(status));
        return false;
    }
    return true;
}

// Whether the array holds `length` bytes from its position on; logs when not.
bool holds(ByteArray const& bytes, unsigned int length) {
    if (length > bytes.getAvailLength()) {
        failed("image length %u is more than the %u bytes available", length, bytes.getAvailLength());
        return false;
    }
    return true;
}

}  // namespace

namespace {

// A JPEG's end marker past its start marker; bytes may follow it (padding
// that writers and transports add), which the JPEG library ignores too.
bool hasJpegEnd(const unsigned char* p, unsigned int length) {
    // Walks backwards, since the marker is normally near the end: in FF D8 xx xx FF D9 00 00 it is
    // found at index 5. Stopping at 3 keeps the pair clear of the start marker. The length must be
    // at least 1, or the unsigned subtraction wraps; the caller ensures 5.
    for (unsigned int at = length - 1; at >= 3; --at) {
        if (p[at] == 0xD9 && p[at - 1] == 0xFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Each failure returns a header that was not filled in, or one with dimensions but an Unknown
// format when the reader does not support the colour layout.
ImageHeader ImageDecoder::decodeHeader(ByteArray const& bytes, unsigned int length) const {
    ImageHeader header;
    if (!holds(bytes, length)) {
        return header;
    }
    const unsigned char* p = bytes.getConstBuffer();
    // The readers take the length as an int, so a larger value must be stopped before the cast.
    if (length > static_cast<unsigned int>(INT_MAX)) {
        failed("image length %u is too large", length);
        return header;
    }
    auto const* data = reinterpret_cast<const char*>(p);
    int const size = static_cast<int>(length);
    // The length tests come first so that no signature byte is read past the end. JPEG data
    // without an end marker matches no branch and is reported as unsupported.
    if (length >= 5 && p[0] == 0xFF && p[1] == 0xD8 && hasJpegEnd(p, length)) {
        GetJpegImageInfo(&header, data, size);
    } else if (length >= 5 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') {
        GetPngImageInfo(&header, data, size);
    } else if (length >= 13 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0) {
        GetWebpImageInfo(&header, data, size);
    } else {
        failed("unsupported image format.");
    }
    return header;
}

bool ImageDecoder::decode(ImageData* image, ByteArray const& bytes, ImageFormat format, unsigned int length) const {
    // Leaves three formats, which is why the default case of the switch below can stand for WebP.
    // The format is the caller's word; the leading bytes are not examined here.
    if (format != ImageFormat::JPEG && format != ImageFormat::PNG && format != ImageFormat::WEBP) {
        failed("unsupport image format: %d", static_cast<int>(format));
        return false;
    }
    if (image == nullptr) {
        failed("image decoder: no bitmap to decode into");
        return false;
    }
    if (!holds(bytes, length)) {
        return false;
    }
    const unsigned char* p = bytes.getConstBuffer();
    switch (format) {
        case ImageFormat::JPEG:
            return decodeJpeg(image, p, length);
        case ImageFormat::PNG:
            return decodePng(image, p, length);
        default:
            return decodeWebp(image, p, length);
    }
}

// A separate entry because decode accepts only Gray, Stencil8 and RGB888 bitmaps for JPEG.
bool ImageDecoder::decodeJpegToRgb565(ImageData* image, ByteArray const& bytes, unsigned int length) const {
    if (image == nullptr) {
        failed("image decoder: no bitmap to decode into");
        return false;
    }
    if (!holds(bytes, length)) {
        return false;
    }
    return decodeJpegStrips(image, bytes.getConstBuffer(), length);
}

void ImageDecoder::GetPngImageInfo(ImageHeader* header, const char* data, int length) {
    if (header == nullptr || data == nullptr || length <= 0) {
        return;
    }
    PngImage png;
    if (!png_image_begin_read_from_memory(png.get(), data, static_cast<std::size_t>(length))) {
        failed("invalid png header, %s", png->message);
        return;
    }
    if (!withinSideCap(png->width, png->height)) {
        return;
    }
    PixelFormat pixelFormat = PixelFormat::Unknown;
    // At this point the format describes the file itself. Palette images are mapped to the plain
    // colour format they expand to, with alpha if the palette has it.
    switch (png->format) {
        case PNG_FORMAT_GRAY:
            pixelFormat = PixelFormat::Gray;
            break;
        case PNG_FORMAT_GA:
            pixelFormat = PixelFormat::GrayAlpha;
            break;
        case PNG_FORMAT_RGB:
        case PNG_FORMAT_RGB_COLORMAP:
            pixelFormat = PixelFormat::RGB888;
            break;
        case PNG_FORMAT_RGBA:
        case PNG_FORMAT_RGBA_COLORMAP:
            pixelFormat = PixelFormat::RGBA8888;
            break;
        default:
            // The header is still filled in, with the dimensions and an Unknown format; building
            // an ImageData from it throws.
            failed("unsupport png pixel format: %d", static_cast<int>(png->format));
            break;
    }
    *header = ImageHeader(png->width, png->height, pixelFormat, ImageFormat::PNG);
}

void ImageDecoder::GetJpegImageInfo(ImageHeader* header, const char* data, int length) {
    if (header == nullptr || data == nullptr || length <= 0) {
        return;
    }
    TjHandle handle;
    if (handle.get() == nullptr) {
        return;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(data),
                            static_cast<unsigned long>(length), &width, &height, &subsampling, &colorspace) != 0) {
        failed("invalid jpeg header, %s", tjGetErrorStr2(handle.get()));
        return;
    }
    // The sign test comes first, so the casts in the cap check see only positive values.
    if (width <= 0 || height <= 0 ||
        !withinSideCap(static_cast<unsigned int>(width), static_cast<unsigned int>(height))) {
        return;
    }
    PixelFormat pixelFormat = PixelFormat::Unknown;
    // Maps to formats that decodeJpeg can write. Other colour spaces, such as CMYK, leave the
    // format Unknown.
    switch (colorspace) {
        case TJCS_RGB:
        case TJCS_YCbCr:
            pixelFormat = PixelFormat::RGB888;
            break;
        case TJCS_GRAY:
            pixelFormat = PixelFormat::Gray;
            break;
        default:
            failed("unsupport jpeg color space %d", colorspace);
            break;
    }
    *header = ImageHeader(static_cast<unsigned int>(width), static_cast<unsigned int>(height), pixelFormat,
                          ImageFormat::JPEG);
}

// Reads the features without decoding pixels. Alpha in the file selects RGBA8888 and its absence
// RGB888, the two formats decodeWebp accepts.
void ImageDecoder::GetWebpImageInfo(ImageHeader* header, const char* data, int length) {
    if (header == nullptr || data == nullptr || length <= 0) {
        return;
    }
    WebPBitstreamFeatures features;
    VP8StatusCode const status =
        WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length), &features);
    if (status != VP8_STATUS_OK) {
        failed("invalid webp header, status %d", static_cast<int>(status));
        return;
    }
    if (features.width <= 0 || features.height <= 0 ||
        !withinSideCap(static_cast<unsigned int>(features.width), static_cast<unsigned int>(features.height))) {
        return;
    }
    *header = ImageHeader(static_cast<unsigned int>(features.width), static_cast<unsigned int>(features.height),
                          features.has_alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888, ImageFormat::WEBP);
}

void CopyWebpDecBufferToBitmap(ImageData* image, WebPDecBuffer const& buffer) {
    // From MODE_YUV on, the buffer holds separate planes and the RGBA member of the union does not
    // apply. The stride must be positive because it is a divisor below.
    if (image == nullptr || buffer.colorspace >= MODE_YUV || buffer.u.RGBA.rgba == nullptr ||
        buffer.u.RGBA.stride <= 0 || buffer.height <= 0) {
        failed("webp buffer: nothing to copy");
        return;
    }
    std::size_t const stride = static_cast<std::size_t>(buffer.u.RGBA.stride);
    std::size_t const line = image->getLineByteLength();
    // The shorter of the two strides keeps each copy within both rows. Bytes are copied as they
    // are, with no conversion between formats.
    std::size_t const rowBytes = stride < line ? stride : line;
    std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(buffer.height), image->getHeight());
    // Every source row must lie inside the buffer's stated size.
    if (buffer.u.RGBA.size < rowBytes) {
        // Also keeps the unsigned subtraction in the other branch from wrapping.
        rows = 0;
    } else {
        // The last row needs only rowBytes, not a full stride: with 56 bytes, a stride of 20 and
        // rows of 16, (56 - 16) / 20 + 1 = 3 rows fit; with 55 bytes only 2 do.
        rows = std::min(rows, (buffer.u.RGBA.size - rowBytes) / stride + 1);
    }
    for (std::size_t y = 0; y < rows; ++y) {
        std::memcpy(image->getBuffer() + y * line, buffer.u.RGBA.rgba + y * stride, rowBytes);
    }
}

// Captures nest: the previous one is remembered and put back by the destructor, so they must end
// in reverse order and on the thread that made them.
ImageDecoder::FailureCapture::FailureCapture() : outer_(tCapture) {
    tCapture = this;
}

ImageDecoder::FailureCapture::~FailureCapture() {
    tCapture = outer_;
}

void ImageDecoder::FailureCapture::take(std::string reason) {
    // Keeps the first reason, which is closest to the cause, and drops later ones until the
    // capture ends.
    if (reason_.empty()) {
        reason_ = std::move(reason);
    }
}

}  // namespace varmo::image
