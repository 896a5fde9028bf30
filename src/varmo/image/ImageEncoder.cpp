/*
 * Encodes a bitmap to PNG with libpng or to JPEG with libjpeg, in memory, and can then write the
 * bytes to a file. The pixel format is first mapped to a layout of channels and depth, or refused
 * with an exception. The library then runs inside a small function that calls setjmp and pushes
 * its output through callbacks into an OutputBlock, which the caller owns. A library error jumps
 * back there, becomes a false result, and is thrown as std::logic_error only after control has
 * left the setjmp function. On success the block is turned into a ByteArray.
 */
#include "varmo/image/ImageEncoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "varmo/base/io/Uri.h"
#include "varmo/base/io/file/File.h"
#include "varmo/common/Log.h"

namespace varmo::image {

namespace {

using base::container::ByteArray;
using common::kTagCore;

// Both libraries report errors by longjmp. A jump skips destructors, so the
// functions that call setjmp hold only trivially destructible locals, and the
// callbacks the libraries call finish every C++ object before they jump.

// A growing block of encoded bytes, grown with realloc so that running out of
// memory is a return value inside the callbacks, never an exception.
struct OutputBlock {
    // The bytes from `size` up to `capacity` are free space. `size` never exceeds `capacity`, so
    // the subtraction in reserve cannot wrap.
    unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    OutputBlock() = default;
    OutputBlock(OutputBlock const&) = delete;
    OutputBlock& operator=(OutputBlock const&) = delete;
    ~OutputBlock() { std::free(data); }

    // Makes room for `extra` more bytes after `size`; false when it cannot.
    bool reserve(std::size_t extra) {
        if (extra <= capacity - size) {
            return true;
        }
        // Keeps `size + extra` below from wrapping round to a small number, which would give a
        // block too short for the copy that follows.
        if (extra > SIZE_MAX / 2 - size) {
            return false;
        }
        // Doubling keeps the number of reallocations low over many small writes. A large request
        // overrides it: an empty block asked for 65536 bytes starts from 4096, which is too small,
        // and so gets exactly 65536.
        std::size_t grown = capacity < 4096 ? 4096 : capacity * 2;
        if (grown < size + extra) {
            grown = size + extra;
        }
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated; `data` must still point to it so that the destructor can free it. On success
        // the block may have moved, so addresses taken from `data` earlier are stale.
        void* p = std::realloc(data, grown);
        if (p == nullptr) {
            return false;
        }
        data = static_cast<unsigned char*>(p);
        capacity = grown;
        return true;
    }

    std::shared_ptr<ByteArray> toByteArray() const {
        // The array's length is an unsigned int; without this check the casts below would cut a
        // larger size short and return a truncated image. Throwing is allowed here because the
        // library has already returned.
        if (size > UINT_MAX) {
            throw std::logic_error("encoded image is too large");
        }
        auto bytes = std::make_shared<ByteArray>(static_cast<unsigned int>(size));
        bytes->writeBuffer(data, static_cast<unsigned int>(size));
        bytes->setPosition(0);
        return bytes;
    }
};

// Logging may allocate; nothing may be thrown into the library's C frames.
void logQuietly(bool error, const char* what, const char* message) noexcept {
    try {
        if (error) {
            common::log2Error(kTagCore, "%s: %s", what, message);
        } else {
            common::log2Warn(kTagCore, "%s: %s", what, message);
        }
    } catch (...) {
    }
}

// ---- PNG ----

void pngWrite(png_structp png, png_bytep bytes, png_size_t count) {
    // Appends one piece of output. `size` grows only after the copy, so it counts bytes really
    // written. When memory runs out, png_error ends in pngFail and jumps to runPngWrite, so the
    // copy is not reached.
    auto* block = static_cast<OutputBlock*>(png_get_io_ptr(png));
    if (!block->reserve(count)) {
        png_error(png, "Write Error");
    }
    std::memcpy(block->data + block->size, bytes, count);
    block->size += count;
}

// Nothing to flush in memory, but the callback must be given: for a null one libpng installs its
// default, which treats the io pointer as a FILE*.
void pngFlush(png_structp) {}

// libpng does not expect its error callback to return, so this one leaves by the jump. The message
// is logged here because only a false result reaches the caller.
[[noreturn]] void pngFail(png_structp png, png_const_charp message) {
    logQuietly(true, "png encoder", message);
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp message) { logQuietly(false, "png encoder", message); }

struct PngLayout {
    int colorType;
    int bitDepth;
};

PngLayout pngLayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray:
        case PixelFormat::Stencil8:
            return {PNG_COLOR_TYPE_GRAY, 8};
        case PixelFormat::GrayAlpha:
            return {PNG_COLOR_TYPE_GRAY_ALPHA, 8};
        case PixelFormat::RGB888:
            return {PNG_COLOR_TYPE_RGB, 8};
        case PixelFormat::RGBA8888:
            return {PNG_COLOR_TYPE_RGBA, 8};
        // One 16-bit grey sample carries the whole packed pixel. PNG samples are big-endian and no
        // byte swap is requested, so a pixel stored as bytes 34 12 (hex) reads back as grey value
        // 0x3412.
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::Depth16:
            return {PNG_COLOR_TYPE_GRAY, 16};
        default:
            throw std::logic_error("unknown png pixel format");
    }
}

// The jump target of every libpng error during the write.
bool runPngWrite(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, PngLayout layout,
                 png_bytepp rows) {
    // setjmp returns a second time, with 1, when pngFail jumps. The buffer is valid only while
    // this function is running, so the libpng calls that may fail during the write stay inside it.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

class PngWriter {
public:
    PngWriter() {
        _png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
        if (_png == nullptr) {
            throw std::logic_error("png_create_write_struct_failed");
        }
        _info = png_create_info_struct(_png);
        if (_info == nullptr) {
            // A constructor that throws does not get its destructor run, so the write struct has
            // to be released by hand here.
            png_destroy_write_struct(&_png, nullptr);
            throw std::logic_error("png_create_info_struct_failed");
        }
    }
    ~PngWriter() { png_destroy_write_struct(&_png, &_info); }
    PngWriter(PngWriter const&) = delete;
    PngWriter& operator=(PngWriter const&) = delete;

    std::shared_ptr<ByteArray> write(ImageData const& image, PngLayout layout, bool flip) {
        unsigned int const height = image.getHeight();
        std::vector<png_bytep> rows(height);
        // libpng takes row pointers to non-const bytes but only reads them.
        auto* pixels = const_cast<unsigned char*>(image.getConstBuffer());
        for (unsigned int i = 0; i < height; ++i) {
            // With flip the last bitmap row comes first: for height 3 the rows are taken as 2, 1,
            // 0. Only the pointers are reordered; no pixels are moved.
            unsigned int const row = flip ? height - 1 - i : i;
            // The row index is widened first so that the offset of a row in a large bitmap is not
            // computed in 32 bits.
            rows[i] = pixels + std::size_t{row} * image.getLineByteLength();
        }
        // Lives here and not in runPngWrite, so a jump does not skip its destructor and a
        // half-written image is still freed. libpng keeps its address from the next line on, so it
        // must outlive the write.
        OutputBlock block;
        png_set_write_fn(_png, &block, pngWrite, pngFlush);
        if (!runPngWrite(_png, _info, image.getWidth(), height, layout, rows.data())) {
            throw std::logic_error("png_create_info_struct_failed");
        }
        return block.toByteArray();
    }

private:
    png_structp _png = nullptr;
    png_infop _info = nullptr;
};

// ---- JPEG ----

struct JpegErrorManager {
    // Must stay the first member: libjpeg knows only this part, and jpegFail casts its address
    // back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // Holds the error text across the jump, so that encodeJpeg can put it in the exception.
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    logQuietly(true, "jpeg encoder", manager->message);
    std::longjmp(manager->jump, 1);
}

// Stands in for libjpeg's default, which prints to stderr. It returns normally and the compression
// goes on, so a local buffer is enough.
void jpegMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    logQuietly(false, "jpeg encoder", message);
}

// A destination that appends to an OutputBlock; unlike the library's own
// memory destination it leaves nothing behind when the encoder stops halfway.
constexpr std::size_t kJpegChunk = 64 * 1024;

struct JpegDestination {
    // First member for the same reason as in JpegErrorManager: the callbacks cast `cinfo->dest`
    // back to the whole struct.
    jpeg_destination_mgr base;
    OutputBlock* block;
};

void jpegInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (!dest->block->reserve(kJpegChunk)) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    }
    dest->base.next_output_byte = dest->block->data + dest->block->size;
    // Offers all the free space, not just the chunk asked for. The two callbacks below work out
    // `size` from `capacity` and are right only if libjpeg was given everything up to it.
    dest->base.free_in_buffer = dest->block->capacity - dest->block->size;
}

boolean jpegEmptyOutput(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    // The library calls this only with the whole free space filled.
    dest->block->size = dest->block->capacity;
    if (!dest->block->reserve(kJpegChunk)) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    }
    // Both fields are set again because the block may have moved. A full block of 65536 bytes
    // grows to 131072, and libjpeg goes on at offset 65536 with 65536 bytes free.
    dest->base.next_output_byte = dest->block->data + dest->block->size;
    dest->base.free_in_buffer = dest->block->capacity - dest->block->size;
    // FALSE would tell libjpeg to suspend and wait for room; the row loop in runJpegCompress
    // relies on that not happening.
    return TRUE;
}

void jpegTermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    // The last stretch is usually only partly filled. With a capacity of 131072 and 31072 bytes
    // still free, the image is 100000 bytes long.
    dest->block->size = dest->block->capacity - dest->base.free_in_buffer;
}

struct JpegLayout {
    int components;
    J_COLOR_SPACE colorSpace;
};

JpegLayout jpegLayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray:
        case PixelFormat::Stencil8:
            return {1, JCS_GRAYSCALE};
        case PixelFormat::RGB888:
            return {3, JCS_RGB};
        case PixelFormat::RGBA8888:
            // A libjpeg-turbo colour space: four bytes per pixel, of which the fourth is skipped,
            // so no RGB copy of the bitmap is needed.
            return {4, JCS_EXT_RGBX};
        default:
            throw std::logic_error("unknown jpeg pixel format");
    }
}

// The jump target of every libjpeg error during the compression.
bool runJpegCompress(jpeg_compress_struct* cinfo, JpegErrorManager* errors, JpegDestination* dest,
                     ImageData const* image, JpegLayout layout, int quality) {
    if (setjmp(errors->jump)) {
        return false;
    }
    // Clears the struct except for a few fields such as `err`, so the destination and image fields
    // have to be set after it.
    jpeg_create_compress(cinfo);
    dest->base.init_destination = jpegInitDestination;
    dest->base.empty_output_buffer = jpegEmptyOutput;
    dest->base.term_destination = jpegTermDestination;
    cinfo->dest = &dest->base;
    cinfo->image_width = image->getWidth();
    cinfo->image_height = image->getHeight();
    cinfo->input_components = layout.components;
    cinfo->in_color_space = layout.colorSpace;
    // Needs `in_color_space` to be set already, and resets the quality and scan settings, so the
    // quality and the progressive mode must follow it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    auto* pixels = const_cast<unsigned char*>(image->getConstBuffer());
    // jpeg_write_scanlines advances `next_scanline` itself, which is what ends this loop.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = pixels + std::size_t{cinfo->next_scanline} * image->getLineByteLength();
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

std::shared_ptr<ByteArray> encodeJpeg(ImageData const& image, int quality) {
    // Comes before any libjpeg object exists, so an unsupported pixel format throws with nothing
    // to release.
    JpegLayout const layout = jpegLayoutOf(image.getPixelFormat());
    OutputBlock block;
    jpeg_compress_struct cinfo;
    // jpeg_destroy_compress runs even when jpeg_create_compress has failed early; zeroed fields
    // make sure it finds no garbage pointers to free.
    std::memset(&cinfo, 0, sizeof(cinfo));
    JpegErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegFail;
    errors.base.output_message = jpegMessage;
    JpegDestination dest;
    std::memset(&dest, 0, sizeof(dest));
    dest.block = &block;
    bool const ok = runJpegCompress(&cinfo, &errors, &dest, &image, layout, quality);
    // Runs on success and failure alike, and before anything below can throw, so libjpeg's memory
    // is released on each path. The output block is not libjpeg's and stays intact.
    jpeg_destroy_compress(&cinfo);
    if (!ok) {
        throw std::logic_error(std::string("jpeg encoder: ") + errors.message);
    }
    return block.toByteArray();
}

void writeFile(ByteArray& bytes, std::string const& path) {
    bytes.setPosition(0);
    base::io::file::File file;
    // Truncated: a shorter image must not keep the tail of a longer one.
    file.open(base::io::Uri(path), base::io::file::FileMode::Binary, false, true);
    file.write(bytes);
    file.close();
}

}  // namespace

std::shared_ptr<ByteArray> ImageEncoder::encode(ImageData const& image, ImageFormat format, bool flip) const {
    switch (format) {
        case ImageFormat::PNG: {
            // Chosen before the writer is built, so an unsupported pixel format throws without
            // creating any libpng structs.
            PngLayout const layout = pngLayoutOf(image.getPixelFormat());
            PngWriter writer;
            return writer.write(image, layout, flip);
        }
        case ImageFormat::JPEG:
            return encodeJpeg(image, _jpegQuality);
        default:
            throw std::logic_error("Doesn't support image format");
    }
}

void ImageEncoder::WritePngFile(ImageData const& image, std::string const& path) {
    ImageEncoder encoder;
    // Encoding is finished before writeFile opens and truncates the path, so a bitmap that cannot
    // be encoded leaves an existing file as it was.
    auto bytes = encoder.encode(image, ImageFormat::PNG, true);
    writeFile(*bytes, path);
}

void ImageEncoder::WriteJpegFile(ImageData const& image, unsigned int quality, std::string const& path) {
    ImageEncoder encoder;
    // Limited while still unsigned: 4000000000 cast straight to int would become negative, and
    // libjpeg raises such values to 1, the lowest quality, instead of 100. A quality of 0 also
    // ends up as 1 there.
    encoder.setJpegQuality(quality > 100 ? 100 : static_cast<int>(quality));
    auto bytes = encoder.encode(image, ImageFormat::JPEG, false);
    writeFile(*bytes, path);
}

}  // namespace varmo::image
