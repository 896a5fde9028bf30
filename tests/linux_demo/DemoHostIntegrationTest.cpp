// The demo program itself, on the sample map served by nginx over TLS:
// headless runs with and without a frame count, a second run served from the
// disk cache, starts that must fail, and a window in an X server resized
// twice. The written read-backs must show the sample's polygon with its hole,
// the line with its outline and the label's text.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/MapGrid.h"
#include "fixtures/MapSample.h"
#include "linux_demo/MapPicture.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/platform/Image.h"
#include "DataPaths.h"

namespace varmo::demo {
namespace {

using test_picture::look;
using test_picture::MapPicture;

// Runs the demo program as a child process against an nginx server of its own and judges it from
// outside, by exit code, printed text, written PNG, access log and disk cache. SetUp starts the
// server and writes the sample, runDemo builds the command line, and the other helpers inspect
// what the run left behind. `server` and `site` belong together, since runDemo takes the address
// from one and the CA file from the other; a test that changes one must keep the other in step.
// Runs given the same `home` share a cache. To judge one run's traffic, note the log's length
// before it starts and hand that to downloadsSince.
class DemoHostIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name decides whether the child keeps its display variables. A window test
        // must have "Window" in its name, and a headless test must not.
        windowed = name.find("Window") != std::string::npos;
        server = std::make_unique<test::NginxServer>();
        server->start();
        VARMO_REQUIRE_SERVER(server.get());
        site = server->tlsUrl("/");
        // The sample is written with the address it is served from, so `site` has to be set first.
        fixtures::writeMapSampleSet(server->docRoot(), site);
    }

    // The program with the service and CA of the sample, its caches in
    // `home` (one per server: a cached view document names its server's
    // port); answers its result. Run from the build tree, it finds the SDK's
    // resources without being told.
    test::ProcessResult runDemo(std::vector<std::string> arguments, std::string const& home = "home",
                                std::vector<std::string> environment = {}) const {
        // The env tool wants its options first, then the NAME=value pairs, then the program. The
        // insertions below keep to that order.
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "VARMO_RESOURCE_DIR",
                                         "LP_NUM_THREADS=2",
                                         "XDG_CACHE_HOME=" + out.file(home + "/cache"),
                                         "XDG_DATA_HOME=" + out.file(home + "/data"),
                                         "XDG_CONFIG_HOME=" + out.file(home + "/config")};
        // Inserted right behind "env", where -u is still read as an option; after the first
        // assignment it would be too late.
        if (!windowed) {
            // Headless because there is no display, not because it was asked.
            argv.insert(argv.begin() + 1, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"});
        }
        // After the defaults, so that a caller's value for the same name wins, and before the
        // program, so that env still takes them as assignments.
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {VARMO_DEMO_PROGRAM, "--service", site + "v1/view/Z4Rv2/", "--ca-file",
                                 server->caFile(), "--timeout", "60"});
        // The caller's arguments come last. The case with a missing view document relies on this:
        // its own --service follows the one given above.
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::runProcess(argv);
    }

    // Requests of the sample's view document, tiles and styles that sent a
    // body, and those that were answered "not modified".
    struct Downloads {
        int full = 0;
        int notModified = 0;
        std::string fullUris;
    };
    // Counts each 200 and 304 from index `first` on, whatever its URI; other statuses go into
    // neither number. Pass accessLog().size() as it was before the run, or 0 for the whole log.
    Downloads downloadsSince(std::size_t first) const {
        Downloads counted;
        auto const log = server->accessLog();
        for (std::size_t i = first; i < log.size(); ++i) {
            if (log[i].status == 200) {
                ++counted.full;
                counted.fullUris += log[i].uri + "\n";
            } else if (log[i].status == 304) {
                ++counted.notModified;
            }
        }
        return counted;
    }

    // The written frame, checked; a frame that does not show the map is kept
    // in the test output folder.
    void expectMap(std::string const& png, int width, int height) const {
        SCOPED_TRACE(png);
        auto const frame = platform::Image::fromFile(png);
        // A failed ASSERT here leaves only this function; the calling test goes on with its next
        // line.
        ASSERT_TRUE(frame) << "no PNG written";
        ASSERT_EQ(frame->width(), width);
        ASSERT_EQ(frame->height(), height);
        MapPicture const picture = look(*frame);
        EXPECT_TRUE(picture.showsTheMap(width, height)) << picture.report;
        if (!picture.showsTheMap(width, height)) {
            // For example, second.png is kept as /tmp/demo-second.png when the variable is unset.
            // Overwriting lets a later failure replace an earlier file instead of throwing because
            // the name is taken.
            char const* folder = std::getenv("VARMO_TEST_OUTPUT_DIR");
            auto const keep = std::filesystem::path(folder != nullptr ? folder : "/tmp") /
                              ("demo-" + std::filesystem::path(png).filename().string());
            std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << "frame kept as " << keep;
        }
    }

    // The disk cache a run with `home` left: its index and its entry files.
    std::string cacheIndex(std::string const& home) const {
        // With the error code, a `home` that does not exist ends the walk at once and gives an
        // empty path; the throwing overloads would abort the test instead.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(out.file(home), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // Only the last two parts of the path, db/cache.db, are matched, so the folders
            // between `home` and the index may change without touching this. The first match wins.
            if (it->path().filename() == "cache.db" && it->path().parent_path().filename() == "db") {
                return it->path().string();
            }
        }
        return {};
    }
    std::vector<std::filesystem::path> entryFiles(std::string const& home) const {
        // Stays empty both when there is no index and when there are no files, so callers that
        // need a filled cache must check the size.
        std::vector<std::filesystem::path> files;
        std::string const index = cacheIndex(home);
        if (index.empty()) {
            return files;
        }
        // The entry files lie beside the index's folder: X/db/cache.db leads to X/diskCacheFiles.
        auto const data = std::filesystem::path(index).parent_path().parent_path() / "diskCacheFiles";
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(data, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_directory()) {
                files.push_back(it->path());
            }
        }
        return files;
    }
    // A number the sqlite3 tool reads from the index, as an operator would;
    // -1 when it cannot.
    long indexNumber(std::string const& home, std::string const& sql) const {
        std::string const index = cacheIndex(home);
        if (index.empty()) {
            return -1;
        }
        // Read-only, so that looking at the index cannot change what the next run finds.
        auto const result = test::runProcess({"sqlite3", "-readonly", index, sql});
        try {
            // std::stol stops at the newline after the number and throws when there is no number,
            // which the handler turns into -1. A count is never negative, so -1 cannot be mistaken
            // for a result.
            return result.exitCode == 0 ? std::stol(result.out) : -1;
        } catch (std::exception const&) {
            return -1;
        }
    }
    // Every entry file is named by a row, every row has its file.
    void expectNoOrphans(std::string const& home) const {
        // Compares the two counts, not the names. The check for more than zero rows keeps an empty
        // cache from passing as 0 equal to 0.
        long const rows = indexNumber(home, "SELECT count(*) FROM cache_response;");
        EXPECT_GT(rows, 0) << "the cache works";
        EXPECT_EQ(static_cast<long>(entryFiles(home).size()), rows);
    }
    std::string pngOf(std::string const& name) const { return out.file(name + ".png"); }
    // The run ends on the engine's drawn-and-idle event, as a host waits for
    // its map; a fixed count of frames is paced at the display's rate and
    // would hold each of these runs for seconds after the map is in.
    test::ProcessResult drawOnce(std::string const& home, std::string const& name, int width = 320,
                                 int height = 240) const {
        // The picture goes to pngOf(name), so a caller checks it with expectMap(pngOf(name), ...)
        // and the same size.
        return runDemo({"--offscreen", "--size", std::to_string(width) + "x" + std::to_string(height), "--png",
                        pngOf(name)},
                       home);
    }

    // One case swaps this for a second server for the length of a single run, so take ports and
    // logs from it at the right moment.
    std::unique_ptr<test::NginxServer> server;
    // Ends in a slash, because runDemo appends "v1/view/..." directly.
    std::string site;
    bool windowed = false;
    test::ScopedTempDir out{"varmo-demo-run"};
};

TEST_F(DemoHostIntegration, OffscreenRunWritesTheSampleMap) {
    auto const result = runDemo({"--offscreen", "--frames", "240", "--size", "320x240", "--png", out.file("demo.png"),
                                 "--frame-log", out.file("frames.txt")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    expectMap(out.file("demo.png"), 320, 240);
    EXPECT_NE(result.out.find("drawn "), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::exists(out.file("frames.txt")));
}

TEST_F(DemoHostIntegration, HeadlessRunWithoutAFrameCountEndsOnceTheMapIsDrawnAndIdle) {
    // Neither --offscreen nor --frames is given: runDemo has removed the display variables, so the
    // program must choose headless drawing itself and also find its own end.
    auto const result = runDemo({"--size", "320x240", "--png", out.file("idle.png")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("no display: drawing headless"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("addViewSucceeded"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("drawn and idle"), std::string::npos) << result.out;
    expectMap(out.file("idle.png"), 320, 240);
}

TEST_F(DemoHostIntegration, ASecondRunIsServedFromTheDiskCacheAndFreshEmptiesIt) {
    // Served with a lifetime (Cache-Control max-age), so that cached copies
    // are fresh for the second run.
    site = server->tlsUrl("/cached/");
    // The set is written again below /cached with that address, as the one from SetUp was written
    // for the server's root.
    fixtures::writeMapSampleSet(server->docRoot() + "/cached", site);
    auto const first = runDemo({"--offscreen", "--size", "320x240", "--png", out.file("first.png")});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    Downloads const initial = downloadsSince(0);
    EXPECT_GT(initial.full, 0) << "the first run downloads the map";

    // All three runs use the default `home`, so the second starts with the first one's cache. This
    // mark separates its requests from the earlier ones.
    auto const logged = server->accessLog().size();
    auto const second = runDemo({"--offscreen", "--size", "320x240", "--png", out.file("second.png")});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    Downloads const cached = downloadsSince(logged);
    // Answers with 304 are allowed here; only a body sent again fails.
    EXPECT_EQ(cached.full, 0) << "revalidations or nothing, not full downloads:\n" << cached.fullUris;
    expectMap(out.file("second.png"), 320, 240);
    auto const a = platform::Image::fromFile(out.file("first.png"));
    auto const b = platform::Image::fromFile(out.file("second.png"));
    // Both images are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels(), b->pixels()) << "the same snapshot";

    auto const beforeFresh = server->accessLog().size();
    auto const fresh = runDemo({"--offscreen", "--fresh", "--size", "320x240", "--png", out.file("fresh.png")});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out << fresh.err;
    // An exact match with the first run: fewer downloads would mean that some cached copy outlived
    // --fresh.
    EXPECT_EQ(downloadsSince(beforeFresh).full, initial.full) << "emptied caches download everything again";
    expectMap(out.file("fresh.png"), 320, 240);
}

// A gzip stream of `inflated` zero bytes, about a thousandth of that long.
std::string gzipOfZeros(std::uint64_t inflated) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // One MiB of zeros serves as input again and again, so 1 GiB takes 1024 refills and never lies
    // in memory as a whole.
    std::string const zeros(1u << 20, '\0');
    std::string block(1u << 16, '\0');
    std::string packed;
    int rc = Z_OK;
    for (std::uint64_t left = inflated; rc != Z_STREAM_END;) {
        // Refill only when the input is used up: deflate may stop because the output block is
        // full, with input still waiting.
        if (z.avail_in == 0 && left > 0) {
            auto const n = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = n;
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        // Z_FINISH is passed only once nothing is left to feed. After the last refill `left` is 0
        // but avail_in is not, so that call still uses Z_NO_FLUSH; later ones finish, repeated
        // until Z_STREAM_END. For a length of 0 the first call already finishes and gives a valid
        // empty stream.
        rc = deflate(&z, left == 0 && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        // Only the filled part of the block is taken; avail_out is what deflate left unused.
        packed.append(block.data(), block.size() - z.avail_out);
    }
    deflateEnd(&z);
    return packed;
}

// Content that is broken, hostile or another server's never costs the host
// its map. Each case is checked on the written frame, on the servers' access
// logs and on the disk cache's index (read with the sqlite3 tool).
TEST_F(DemoHostIntegration, BrokenOrForeignContentNeverCostsTheMap) {
    struct Case {
        char const* name;
        std::function<void()> run;
    };
    // Makes a case of two runs on one cache with damage to the index in between: the second run
    // must still draw the map and leave rows and files matching. The inner lambda copies `name`
    // and `damage`, because it runs long after these parameters are gone.
    auto const damageIndex = [&](char const* name, std::function<void(std::string const&)> damage) {
        return Case{name, [this, name, damage] {
                        std::string const home = std::string("index-") + name;
                        ASSERT_EQ(drawOnce(home, home + "-1").exitCode, 0);
                        std::string const index = cacheIndex(home);
                        ASSERT_FALSE(index.empty());
                        // Makes sure there was something to lose; with a nearly empty cache the
                        // second run would prove little.
                        ASSERT_GE(entryFiles(home).size(), 3u);
                        // The first run has exited by now, so no demo process holds the database
                        // open while its files are changed.
                        damage(index);
                        auto const second = drawOnce(home, home + "-2");
                        ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
                        expectMap(pngOf(home + "-2"), 320, 240);
                        // Files from the first run that the new index does not name would make the
                        // counts differ, so they must have been cleared or taken up again.
                        expectNoOrphans(home);
                    }};
    };
    std::vector<Case> const cases = {
        {"two servers with the same paths share one cache folder",
         [this] {
             auto other = std::make_unique<test::NginxServer>();
             other->start();
             VARMO_REQUIRE_SERVER(other.get());
             fixtures::writeMapSampleSet(other->docRoot(), other->tlsUrl("/"));
             ASSERT_EQ(drawOnce("shared", "server-a").exitCode, 0);
             expectMap(pngOf("server-a"), 320, 240);
             std::string const portA = std::to_string(server->tlsPort());
             // Taken after A's own run, so that any later growth of A's log can only come from the
             // run for B.
             std::size_t const askedOfA = server->accessLog().size();

             // Runs the program with B's address and B's CA file on the cache that A's map has
             // just filled.
             std::swap(server, other);
             site = server->tlsUrl("/");
             auto const b = drawOnce("shared", "server-b");
             std::string const portB = std::to_string(server->tlsPort());
             // Swapped back before the first assertion. A failed ASSERT leaves the lambda and
             // destroys `other`, which would then be the fixture's own server, and the following
             // cases would run on B.
             std::swap(server, other);
             site = server->tlsUrl("/");
             ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
             expectMap(pngOf("server-b"), 320, 240);
             EXPECT_GT(other->waitForLogLines("/", 3).size(), 2u) << "server B was asked for its own map";
             EXPECT_EQ(server->accessLog().size(), askedOfA) << "server A was not asked for B's map";
             // Both servers have the same host and paths and differ only in the port, so each must
             // have rows under its own port.
             for (auto const& port : {portA, portB}) {
                 EXPECT_GT(indexNumber("shared", "SELECT count(*) FROM cache_response WHERE key LIKE "
                                                 "'https://127.0.0.1:" + port + "/%';"),
                           0)
                     << "entries of the server on " << port;
             }
             // A key without scheme and host would be the same for both servers. A failed query
             // gives -1 and does not pass as 0.
             EXPECT_EQ(indexNumber("shared", "SELECT count(*) FROM cache_response WHERE key NOT LIKE 'https://%';"),
                       0);
         }},
        {"damaged cached bodies are replaced",
         [this] {
             // Copies from this folder are still fresh in the second run, so the program has
             // reason to read the damaged files rather than ask the server first.
             site = server->tlsUrl("/cached/");
             fixtures::writeMapSampleSet(server->docRoot() + "/cached", site);
             ASSERT_EQ(drawOnce("damaged", "damaged-1").exitCode, 0);
             long const rows = indexNumber("damaged", "SELECT count(*) FROM cache_response;");
             // Styles, POI documents and tiles: the same size, garbage.
             int damaged = 0;
             for (auto const& file : entryFiles("damaged")) {
                 // View documents are left whole; only the other entries are damaged and counted.
                 if (file.filename().string().find("_view_") != std::string::npos) {
                     continue;
                 }
                 // Read before the stream truncates the file. With the size unchanged, a check of
                 // the length alone cannot notice the damage.
                 auto const size = std::filesystem::file_size(file);
                 std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, '#');
                 ++damaged;
             }
             ASSERT_GE(damaged, 3);
             std::size_t const before = server->accessLog().size();
             auto const second = drawOnce("damaged", "damaged-2");
             // Reset before the assertions that follow, since a failing one would leave the later
             // cases on the /cached/ address.
             site = server->tlsUrl("/");
             ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
             expectMap(pngOf("damaged-2"), 320, 240);
             EXPECT_GE(downloadsSince(before).full, damaged) << "each refused body downloaded again";
             // The same number of rows as before: a new body takes the place of the old entry
             // instead of being added next to it.
             EXPECT_EQ(indexNumber("damaged", "SELECT count(*) FROM cache_response;"), rows);
             expectNoOrphans("damaged");
         }},
        {"a stale entry is revalidated with a 304",
         [this] {
             // Served without Cache-Control: fresh for a tenth of their age,
             // which is seconds; stale by the second run.
             ASSERT_EQ(drawOnce("stale", "stale-1").exitCode, 0);
             std::size_t const before = server->accessLog().size();
             // Taken before the second run, so a row with this atime or a later one was touched by
             // that run and not by the first.
             long const renewedFrom = static_cast<long>(std::time(nullptr));
             auto const second = drawOnce("stale", "stale-2");
             ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
             expectMap(pngOf("stale-2"), 320, 240);
             Downloads const again = downloadsSince(before);
             EXPECT_EQ(again.full, 0) << again.fullUris;
             // Without this, a second run that sent no requests at all would pass as well.
             EXPECT_GT(again.notModified, 0);
             for (auto const& line : server->accessLog()) {
                 if (line.status == 304) {
                     EXPECT_LT(line.bytesSent, 1000) << line.uri << ": no body";
                 }
             }
             EXPECT_GE(indexNumber("stale", "SELECT count(*) FROM cache_response WHERE atime >= " +
                                                std::to_string(renewedFrom) + ";"),
                       again.notModified)
                 << "each confirmed entry renewed";
         }},
        {"twenty gzip bombs next to the map",
         [this] {
             constexpr int kWidth = 1024, kHeight = 768;
             // The same size without bombs, in a cache of its own, gives the memory figure that
             // the bombed run is measured against.
             auto const normal = drawOnce("normal", "bombs-normal", kWidth, kHeight);
             ASSERT_EQ(normal.exitCode, 0) << normal.out << normal.err;
             expectMap(pngOf("bombs-normal"), kWidth, kHeight);
             // One bomb (1 GiB of zeros) behind the POI documents of the
             // tiles around the sample's POI, on every level the view loads.
             std::string const bomb = gzipOfZeros(std::uint64_t{1} << 30);
             std::filesystem::path const bombFile = server->docRoot() + "/bomb.json";
             std::ofstream(bombFile, std::ios::binary) << bomb;
             auto const poi = fixtures::mapSampleSite().poi;
             int planted = 0;
             // A square of 7 by 7 tiles without its middle makes 48 links on each level.
             for (int level = 12; level <= fixtures::kMapSampleMaxLevel; ++level) {
                 int const column = fixtures::map_grid::columnOf(level, poi.x);
                 int const row = fixtures::map_grid::rowOf(level, poi.y);
                 for (int dc = -3; dc <= 3; ++dc) {
                     for (int dr = -3; dr <= 3; ++dr) {
                         // The middle tile holds the sample's POI, so its place is left alone.
                         if (dc == 0 && dr == 0) {
                             continue;
                         }
                         auto const path = std::filesystem::path(server->docRoot()) / "poi" / std::to_string(level) /
                                           std::to_string(column + dc) / (std::to_string(row + dr) + ".json");
                         std::filesystem::create_directories(path.parent_path());
                         // Links avoid a copy of the bomb per tile. create_symlink throws when the
                         // path exists, so the sample must not have a document at any of these
                         // places.
                         std::filesystem::create_symlink(bombFile, path);
                         ++planted;
                     }
                 }
             }
             std::size_t const before = server->accessLog().size();
             auto const bombed = drawOnce("bombed", "bombs", kWidth, kHeight);
             ASSERT_EQ(bombed.exitCode, 0) << bombed.out << bombed.err;
             // Every POI document but the sample's own is a bomb.
             std::string const real = "/poi/14/" + std::to_string(fixtures::map_grid::columnOf(14, poi.x)) + "/" +
                                      std::to_string(fixtures::map_grid::rowOf(14, poi.y)) + ".json";
             int served = 0;
             auto const log = server->accessLog();
             for (std::size_t i = before; i < log.size(); ++i) {
                 // Counts successful POI answers other than the sample's own. Both tests compare
                 // only the start of the URI, so a query string behind the path makes no
                 // difference.
                 served += log[i].status == 200 && log[i].uri.rfind("/poi/", 0) == 0 && log[i].uri.rfind(real, 0) != 0;
             }
             std::cout << "gzip bombs: " << bomb.size() << " bytes each (1 GiB inflated), " << planted
                       << " planted, " << served << " served; peak resident " << normal.peakResidentKb / 1024 << " MB without them, "
                       << bombed.peakResidentKb / 1024 << " MB with them\n";
             EXPECT_GE(served, 20);
             // The figures are in KiB, so the limit is 300 MiB. A single bomb held in memory in
             // full would take 1024 MiB and break it.
             EXPECT_LT(bombed.peakResidentKb - normal.peakResidentKb, 300 * 1024);
             expectMap(pngOf("bombs"), kWidth, kHeight);
             // The packed bomb is about 1 MiB, far above this limit, so even one stored in
             // compressed form would be found.
             EXPECT_EQ(indexNumber("bombed", "SELECT count(*) FROM cache_response WHERE key LIKE '%/poi/%' AND "
                                             "size > 100000;"),
                       0)
                 << "no bomb is kept";
         }},
        damageIndex("foreign-schema",
                    [](std::string const& index) {
                        // The write-ahead files go as well, so that SQLite does not meet the old
                        // log beside the new database. What remains is a valid database whose
                        // table has the expected name but only one column.
                        std::filesystem::remove(index);
                        std::filesystem::remove(index + "-wal");
                        std::filesystem::remove(index + "-shm");
                        test::runProcess({"sqlite3", index, "CREATE TABLE cache_response (key TEXT PRIMARY KEY);"});
                    }),
        damageIndex("zero-length",
                    [](std::string const& index) {
                        std::filesystem::remove(index + "-wal");
                        std::filesystem::remove(index + "-shm");
                        // SQLite opens a file of zero length as a new, empty database, so the
                        // trouble shows only when the table is looked for.
                        std::ofstream(index, std::ios::trunc);
                    }),
        damageIndex("folder",
                    [](std::string const& index) {
                        // The entry inside keeps the folder from being empty, so a plain remove of
                        // the index path fails.
                        std::filesystem::remove(index);
                        std::filesystem::create_directories(index + "/inside");
                    }),
        damageIndex("garbage",
                    [](std::string const& index) {
                        // Same length but no SQLite header, so the file is there and is not a
                        // database.
                        auto const size = std::filesystem::file_size(index);
                        std::filesystem::remove(index + "-wal");
                        std::filesystem::remove(index + "-shm");
                        std::ofstream(index, std::ios::binary | std::ios::trunc) << std::string(size, '\x5A');
                    }),
    };
    // The cases run in order on one server, and what they leave in its document root stays: the
    // index cases at the end run with the bombs still planted. An ASSERT that fails inside a case
    // ends only that case.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST_F(DemoHostIntegration, BadStartsEndWithTheirStatusAndALineSayingWhy) {
    // In the table below, a start that cannot get going ends with 1 and a view that cannot be
    // added ends with 2.
    struct Case {
        char const* name;
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        int exitCode;
        char const* says;
    };
    std::vector<Case> const cases = {
        // glvnd finds no vendor library: no EGL display at all.
        {"no EGL display", {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"}, {"--offscreen"}, 1,
         "no EGL display"},
        {"no SDK resources", {}, {"--offscreen", "--resources", out.file("nothing/varmo")}, 1, "no SDK resources found"},
        {"a view document the server cannot serve", {}, {"--offscreen", "--service", site + "v1/view/missing/"}, 2,
         "addViewFailed"},
        {"an option it does not know", {}, {"--camera", "1,2,3"}, 1, "unknown option"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--size", "64x48", "--png", out.file("bad.png")});
        // The position in the table names the cache folder, bad-0 to bad-3, so no case can be
        // helped by what another one stored.
        auto const result = runDemo(arguments, std::string("bad-") + std::to_string(&c - cases.data()), c.environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        // The reason is looked for on the error stream, not on standard output.
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

// Written as a plain class instead of with TEST_F, which would register it on every machine,
// display or not.
class WindowResizedTwice : public DemoHostIntegration {
public:
    void TestBody() override {
        // Two resizes give three pictures: window-1.png and window-2.png show the sizes before the
        // first and second resize, and the name given to --png holds the last one.
        auto const result = runDemo({"--frames", "150", "--size", "320x240", "--resize", "400x300", "--resize",
                                     "240x320", "--png", out.file("window.png")});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        expectMap(out.file("window-1.png"), 320, 240);
        expectMap(out.file("window-2.png"), 400, 300);
        expectMap(out.file("window.png"), 240, 320);
    }
};

// Exists only where there is an X display: its own ctest entry runs it in a
// throw-away X server, so the headless entry neither runs nor skips it (a
// skip there would read as a suite that did not run).
[[maybe_unused]] bool const windowTestRegistered = [] {
    // Runs while static objects are set up, as RegisterTest must be called before the tests start.
    // The factory returns the base fixture's type because GoogleTest wants one fixture class per
    // suite, and this test shares its suite name with the TEST_F tests above. The registered name
    // contains "Window", which SetUp needs to keep the display.
    if (std::getenv("DISPLAY") == nullptr) {
        return false;
    }
    ::testing::RegisterTest("DemoHostIntegration", "WindowResizedTwiceKeepsDrawingTheMapAtEachSize", nullptr,
                            nullptr, __FILE__, __LINE__,
                            []() -> DemoHostIntegration* { return new WindowResizedTwice; });
    return true;
}();

}  // namespace
}  // namespace varmo::demo
