// Captures what an X window shows, frame by frame, and counts the bare
// blocks in the frames of an action.
//
//   varmo-frame-capture capture WINDOW DIR STOP_FILE
//     Reads the window through the X shared-memory extension as fast as it
//     can until STOP_FILE exists; every frame that differs from the one
//     before is written to DIR as <wall-clock ms>.png.
//   varmo-frame-capture count DIR FROM_MS TO_MS [MARKS_DIR]
//     The frames of DIR shown after FROM_MS up to TO_MS, measured against
//     the last frame before FROM_MS ("before") and the last one up to TO_MS
//     ("settled"). The picture is cut into 40x40 blocks; a block is bare in
//     a frame when it is one flat colour there while it has content (is not
//     flat) both before and settled. Prints one line per frame with bare
//     blocks and a summary line:
//       frames N bare_frames B worst_share S empty_frames E
//     An empty frame is one flat colour all over. With MARKS_DIR, the frames
//     with bare blocks are copied there with the bare blocks outlined.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <png.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top down
    std::uint8_t const* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

long long wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool writePng(std::string const& path, Picture const& picture, int level) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(picture.at(0, y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool readPng(std::string const& path, Picture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

int capture(Window window, std::string const& dir, std::string const& stopFile) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "varmo-frame-capture: no X display\n");
        return 1;
    }
    if (!XShmQueryExtension(display)) {
        std::fprintf(stderr, "varmo-frame-capture: the X server has no shared-memory extension\n");
        return 1;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "varmo-frame-capture: no window %lu\n", window);
        return 1;
    }
    int const width = attributes.width;
    int const height = attributes.height;
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                                    &segment, unsigned(width), unsigned(height));
    segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);

    // PNGs are written on a thread of their own so that the reads keep
    // their pace.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<long long, Picture>> queue;
    bool ending = false;
    std::thread writer([&] {
        for (;;) {
            std::unique_lock<std::mutex> held(lock);
            wake.wait(held, [&] { return ending || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            auto item = std::move(queue.front());
            queue.pop_front();
            held.unlock();
            writePng(dir + "/" + std::to_string(item.first) + ".png", item.second, 1);
        }
    });

    std::vector<std::uint8_t> last;
    std::size_t const bytes = std::size_t(image->bytes_per_line) * height;
    int reads = 0, kept = 0;
    auto const started = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(stopFile)) {
        if (!XShmGetImage(display, window, image, 0, 0, AllPlanes)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        long long const at = wallMs();
        ++reads;
        if (last.size() == bytes && std::memcmp(last.data(), image->data, bytes) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        last.assign(image->data, image->data + bytes);
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgb.resize(std::size_t(width) * height * 3);
        bool const direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                            image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
        for (int y = 0; y < height; ++y) {
            auto const* row = reinterpret_cast<std::uint32_t const*>(image->data + std::size_t(y) * image->bytes_per_line);
            for (int x = 0; x < width; ++x) {
                unsigned long const pixel = direct ? row[x] : XGetPixel(image, x, y);
                auto* out = &picture.rgb[(std::size_t(y) * width + x) * 3];
                out[0] = std::uint8_t((pixel & image->red_mask) >> 16);
                out[1] = std::uint8_t((pixel & image->green_mask) >> 8);
                out[2] = std::uint8_t(pixel & image->blue_mask);
            }
        }
        ++kept;
        {
            std::lock_guard<std::mutex> held(lock);
            queue.emplace_back(at, std::move(picture));
        }
        wake.notify_one();
    }
    {
        std::lock_guard<std::mutex> held(lock);
        ending = true;
    }
    wake.notify_one();
    writer.join();
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("varmo-frame-capture: %d reads (%.0f a second), %d distinct frames\n", reads, reads / seconds,
                kept);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}

constexpr int kBlock = 40;

bool flat(Picture const& p, int x0, int y0, int w, int h) {
    auto const* first = p.at(x0, y0);
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            auto const* q = p.at(x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(q[c]) - int(first[c])) > 2) {
                    return false;
                }
            }
        }
    }
    return true;
}

void outline(Picture& p, int x0, int y0) {
    for (int i = 0; i < kBlock; ++i) {
        for (auto [x, y] : {std::pair{x0 + i, y0}, std::pair{x0 + i, y0 + kBlock - 1}, std::pair{x0, y0 + i},
                            std::pair{x0 + kBlock - 1, y0 + i}}) {
            auto* q = &p.rgb[(std::size_t(y) * p.width + x) * 3];
            q[0] = 255;
            q[1] = 0;
            q[2] = 0;
        }
    }
}

int count(std::string const& dir, long long from, long long to, std::string const& marks) {
    std::vector<std::pair<long long, std::string>> frames;
    for (auto const& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        char* end = nullptr;
        long long const at = std::strtoll(entry.path().stem().c_str(), &end, 10);
        if (end != nullptr && *end == '\0') {
            frames.emplace_back(at, entry.path().string());
        }
    }
    std::sort(frames.begin(), frames.end());
    std::string beforePath, settledPath;
    std::vector<std::pair<long long, std::string>> during;
    for (auto const& frame : frames) {
        if (frame.first < from) {
            beforePath = frame.second;
        } else if (frame.first <= to) {
            during.push_back(frame);
            settledPath = frame.second;
        }
    }
    if (beforePath.empty() || settledPath.empty()) {
        std::printf("frames %zu bare_frames 0 worst_share 0 empty_frames 0 (no frame before or after)\n",
                    during.size());
        return 0;
    }
    Picture before, settled;
    if (!readPng(beforePath, &before) || !readPng(settledPath, &settled) || before.width != settled.width ||
        before.height != settled.height) {
        std::fprintf(stderr, "varmo-frame-capture: unreadable frames %s, %s\n", beforePath.c_str(),
                     settledPath.c_str());
        return 1;
    }
    int const columns = before.width / kBlock;
    int const rows = before.height / kBlock;
    std::vector<bool> content(std::size_t(columns) * rows);
    int contentCount = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            bool const has = !flat(before, c * kBlock, r * kBlock, kBlock, kBlock) &&
                             !flat(settled, c * kBlock, r * kBlock, kBlock, kBlock);
            content[std::size_t(r) * columns + c] = has;
            contentCount += has ? 1 : 0;
        }
    }
    int bareFrames = 0, emptyFrames = 0;
    double worst = 0.0;
    for (auto const& [at, path] : during) {
        Picture frame;
        if (!readPng(path, &frame) || frame.width != before.width || frame.height != before.height) {
            continue;
        }
        bool const empty = flat(frame, 0, 0, frame.width, frame.height);
        emptyFrames += empty ? 1 : 0;
        int bare = 0;
        std::vector<std::pair<int, int>> bareBlocks;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (content[std::size_t(r) * columns + c] && flat(frame, c * kBlock, r * kBlock, kBlock, kBlock)) {
                    ++bare;
                    bareBlocks.emplace_back(c * kBlock, r * kBlock);
                }
            }
        }
        if (bare == 0) {
            continue;
        }
        ++bareFrames;
        double const share = double(bare) / std::max(contentCount, 1);
        worst = std::max(worst, share);
        std::printf("  +%lld ms: %d of %d blocks bare%s\n", at - from, bare, contentCount, empty ? " (empty)" : "");
        if (!marks.empty()) {
            for (auto const& [x, y] : bareBlocks) {
                outline(frame, x, y);
            }
            writePng(marks + "/" + std::to_string(at - from) + "ms-" + std::to_string(at) + ".png", frame, 1);
        }
    }
    std::printf("frames %zu bare_frames %d worst_share %.3f empty_frames %d content_blocks %d\n", during.size(),
                bareFrames, worst, emptyFrames, contentCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "capture" && argc == 5) {
        return capture(Window(std::strtoul(argv[2], nullptr, 0)), argv[3], argv[4]);
    }
    if (mode == "count" && (argc == 5 || argc == 6)) {
        return count(argv[2], std::atoll(argv[3]), std::atoll(argv[4]), argc == 6 ? argv[5] : "");
    }
    std::fprintf(stderr,
                 "usage: varmo-frame-capture capture WINDOW DIR STOP_FILE\n"
                 "       varmo-frame-capture count DIR FROM_MS TO_MS [MARKS_DIR]\n");
    return 2;
}
