// What servers really send in place of a document, at the addresses of the
// configured sample map served by nginx over TLS: an HTML page with status
// 200 as the POI documents and as the vector layer's style document, POI
// documents cut in half, tiles of a kind no reader knows. Each body is
// refused with one error line naming its address, is kept neither in the
// memory cache nor in the disk cache's index (read with the sqlite3 tool),
// and once the server has the good body the next build of the view draws it
// without any cache being cleared. And view documents whose numbers would
// size memory or loops out of bounds: refused with a line and the failure
// event, without the process growing.

#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MapViewFixture.h"
#include "support/CacheIndex.h"
#include "support/LogCapture.h"

namespace varmo::test::viewmanager {
namespace {

std::string const kErrorPage =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
    "<body><h1>502 Bad Gateway</h1><p>The upstream server is not answering.</p></body></html>\n";

std::string text(fixtures::Bytes const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Spoiled {
    const char* name;
    // The sample's files under this folder are served spoiled.
    const char* folder;
    std::string (*spoil)(std::string const& good);
    // Whose drawing the spoiled files carry: the POI layer's, or the vector
    // layer's (polygon, line and the tiles' label).
    bool poiLayer;
};

std::string errorPage(std::string const&) {
    return kErrorPage;
}
std::string cutInHalf(std::string const& good) {
    return good.substr(0, good.size() / 2);
}
// The kind byte follows the magic and the version.
std::string unknownKind(std::string const& good) {
    std::string tile = good;
    tile[3] = static_cast<char>(99);
    return tile;
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::ostream& operator<<(std::ostream& out, Spoiled const& spoiled) {
    return out << spoiled.name;
}

// The sample map at the site, and what nginx and the log tell of its
// requests.
class UnusableBodyFixture : public MapViewMilestoneIntegration {
protected:
    void SetUp() override {
        MapViewMilestoneIntegration::SetUp();
        if (server != nullptr && server->running()) {
            logStart = server->accessLog().size();
        }
    }

    std::string base(std::string const& folder) const { return server->tlsUrl("/" + folder + "/"); }

    // The folder a case serves its map from. nginx and its access log live
    // as long as the process, so every run of a case (repeated runs too) gets
    // a folder of its own. Under "/cached/" nginx sends max-age=600: the good
    // bodies stay fresh in the disk cache for the whole case, so the next
    // build takes the view document from there without a background refresh
    // (whose rebuild would put back the lens that build() replaced), and a
    // body downloaded again is one that was kept nowhere.
    static std::string caseFolder(std::string const& name) {
        static int runs = 0;
        return "cached/unusable-" + name + "-" + std::to_string(++runs);
    }

    // The requests of this case answered 200 whose path starts with
    // `prefix`, by path (the disk cache's key), with how often each was made.
    // Tiles and documents the sample has no file for are answered 404 and
    // left out.
    std::map<std::string, int> requestsUnder(std::string const& prefix) const {
        std::map<std::string, int> requests;
        auto const lines = server->accessLog();
        for (std::size_t i = std::min(logStart, lines.size()); i < lines.size(); ++i) {
            if (lines[i].status == 200 && lines[i].uri.rfind(prefix, 0) == 0) {
                ++requests[lines[i].uri];
            }
        }
        return requests;
    }

    // nginx logs a request once it has finished it, which may be a moment
    // after the client has drawn the body: waits (bounded) until each of
    // `paths` was asked for at least `times` times.
    bool requestedAtLeast(std::string const& prefix, std::vector<std::string> const& paths, int times) {
        return runUntil(
            [&] {
                auto const requests = requestsUnder(prefix);
                return std::all_of(paths.begin(), paths.end(), [&](std::string const& path) {
                    auto const found = requests.find(path);
                    return found != requests.end() && found->second >= times;
                });
            },
            std::chrono::seconds(10));
    }

    static std::size_t errorLinesNaming(LogCapture const& log, std::string const& address) {
        std::size_t count = 0;
        for (auto const& line : log.lines()) {
            if (line.level == common::LogLevel::Error && line.text.find(address) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    // Builds the view from the folder's document and looks at the site.
    ::testing::AssertionResult build(std::string const& folder) {
        ViewInfoBase::SetDevConfigAddress(base(folder) + "v1/view/Z4Rv2/");
        events.clear();
        manager->createView(viewInfo);
        if (!runUntil([&] { return !events.empty(); })) {
            return ::testing::AssertionFailure() << "no view event";
        }
        if (events.front() != 3u) {
            return ::testing::AssertionFailure() << "the view failed";
        }
        // A refresh would rebuild the view once more (event 5) with the
        // lens it is made with, whose far plane is short of this camera.
        auto const updator =
            std::dynamic_pointer_cast<app::config::ViewInfoCacheUpdator>(manager->getCacheUpdator());
        if (updator && updator->getCommand()) {
            return ::testing::AssertionFailure() << "the view document was stale in the disk cache and is being "
                                                    "refreshed";
        }
        auto const site = fixtures::mapSampleSite();
        auto const& camera = rig.view->getSceneManager()->getCamera();
        camera->getLense()->setNear(1.0);
        camera->getLense()->setFar(1e9);
        camera->lookAt({site.centre.x, site.centre.y, 1.6 * site.tileSize}, {site.centre.x, site.centre.y, 0},
                       {0, 1, 0});
        camera->updateTransform();
        return ::testing::AssertionSuccess();
    }

    // Frames until `done` holds for the frame read back (every fourth).
    bool drawUntil(std::function<bool(MapCheck const&)> const& done, MapCheck* last) {
        int frames = 0;
        return runUntil(
            [&] {
                if (++frames % 4 != 0) {
                    return false;
                }
                *last = check(*rig.readBack(rig.screen));
                return done(*last);
            },
            std::chrono::seconds(60));
    }

    // The index holds the view document of the folder (so it is the index
    // this view writes to) once its worker has stored it.
    ::testing::AssertionResult indexHoldsTheViewDocument(std::string const& folder) {
        std::string const key = server->tlsUrl("/" + folder + "/" + kDocumentPath);
        if (!runUntil([&] { return cacheIndexRows(cache.path(), key) == 1; }, std::chrono::seconds(10))) {
            return ::testing::AssertionFailure() << "no row for " << key << " in " << cacheIndexFile(cache.path());
        }
        return ::testing::AssertionSuccess();
    }

    // Where this case's lines start in the server's access log.
    std::size_t logStart = 0;
};

class UnusableBodyIntegration : public UnusableBodyFixture, public ::testing::WithParamInterface<Spoiled> {
protected:
    // Writes the sample map under `folder`, the spoiled files spoiled (or,
    // with `spoiled` false, as they are).
    void serve(std::string const& folder, bool spoiled) {
        auto const& c = GetParam();
        for (auto const& file : fixtures::mapSampleSet(base(folder))) {
            bool const hit = spoiled && file.path.rfind(c.folder, 0) == 0;
            server->writeFile(folder + "/" + file.path, hit ? c.spoil(text(file.bytes)) : text(file.bytes));
        }
    }
    std::string spoiledPrefix(std::string const& folder) const { return "/" + folder + "/" + GetParam().folder; }
    // The spoiled bodies asked for over the site. A new view draws its first
    // frames at its start camera, which sees the whole world at level 0,
    // until build() has its event and places the camera; on a busy machine
    // those frames ask for the level-0 body too, and a frame later it is no
    // longer wanted: its answer may be dropped unread, and whether the next
    // build asks for it again hangs on the same timing. It is left out, so
    // that what is counted is what the frames over the site ask for.
    std::map<std::string, int> spoiledRequests(std::string const& folder) const {
        std::string const prefix = spoiledPrefix(folder);
        auto requests = requestsUnder(prefix);
        std::erase_if(requests, [&](auto const& request) { return request.first.rfind(prefix + "0/", 0) == 0; });
        return requests;
    }
};

TEST_P(UnusableBodyIntegration, IsRefusedOnceKeptNowhereAndTheGoodBodyIsDrawnAtTheNextBuild) {
    VARMO_START_VIEW(kWidth, kHeight);
    auto const& c = GetParam();
    std::string const folder = caseFolder(c.name);
    serve(folder, true);
    LogCapture log;
    ASSERT_TRUE(build(folder));

    // The other layer draws, and the spoiled bodies were asked for and
    // answered by their readers.
    auto const otherLayerDrawn = [&](MapCheck const& m) {
        return c.poiLayer ? m.fill && m.line && m.textPixels >= 40 : m.poiTextPixels >= 40;
    };
    auto const answered = [&] {
        auto const requests = spoiledRequests(folder);
        return !requests.empty() && std::all_of(requests.begin(), requests.end(), [&](auto const& request) {
                   return errorLinesNaming(log, server->tlsUrl(request.first)) != 0;
               });
    };
    MapCheck last;
    ASSERT_TRUE(drawUntil([&](MapCheck const& m) { return otherLayerDrawn(m) && answered(); }, &last))
        << last.report;
    // More frames: nothing asks again or draws what was refused.
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    last = check(*rig.readBack(rig.screen));
    if (c.poiLayer) {
        EXPECT_LT(last.poiTextPixels, 40) << last.report;
    } else {
        EXPECT_FALSE(last.fill) << last.report;
        EXPECT_FALSE(last.line) << last.report;
        EXPECT_LT(last.textPixels, 40) << last.report;
    }
    auto const refused = spoiledRequests(folder);
    std::vector<std::string> refusedPaths;
    for (auto const& [path, count] : refused) {
        refusedPaths.push_back(path);
        EXPECT_EQ(count, 1) << path;
        EXPECT_EQ(errorLinesNaming(log, server->tlsUrl(path)), 1u) << path;
    }

    // None of the refused bodies is in the index.
    ASSERT_TRUE(indexHoldsTheViewDocument(folder));
    for (auto const& [path, count] : refused) {
        EXPECT_EQ(cacheIndexRows(cache.path(), server->tlsUrl(path)), 0) << path;
    }

    // The server has the good bodies now: the next build of the view asks
    // for them again and draws them, with no cache cleared.
    serve(folder, false);
    ASSERT_TRUE(build(folder));
    EXPECT_TRUE(drawUntil([](MapCheck const& m) { return m.passed(); }, &last)) << last.report;
    EXPECT_TRUE(requestedAtLeast(spoiledPrefix(folder), refusedPaths, 2));
    auto again = spoiledRequests(folder);
    for (auto const& [path, count] : refused) {
        EXPECT_GE(again[path], 2) << path;
        EXPECT_EQ(errorLinesNaming(log, server->tlsUrl(path)), 1u) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, UnusableBodyIntegration,
                         ::testing::Values(Spoiled{"poi_html_page", "poi/", &errorPage, true},
                                           Spoiled{"poi_cut_in_half", "poi/", &cutInHalf, true},
                                           Spoiled{"style_html_page", "styles/vector/", &errorPage, false},
                                           Spoiled{"tile_of_unknown_kind", "tiles/vector/", &unknownKind, false}),
                         [](auto const& info) { return std::string(info.param.name); });

// The label style names a font of the font service, which answers an HTML
// page: the labels are drawn with the default font, the page is kept
// nowhere, and once the service has the font the next build loads it.
TEST_F(UnusableBodyFixture, AFontBodyThatIsNoFontIsRefusedAndTheFontLoadsAtTheNextBuild) {
    VARMO_START_VIEW(kWidth, kHeight);
    std::string const folder = caseFolder("font");
    std::string const fontName = "Harbour Sans";
    for (auto const& file : fixtures::mapSampleSet(base(folder))) {
        std::string body = text(file.bytes);
        if (file.path.rfind("styles/poi/", 0) == 0) {
            auto const at = body.find(fixtures::mapSampleSite().fontName);
            ASSERT_NE(at, std::string::npos);
            body.replace(at, fixtures::mapSampleSite().fontName.size(), fontName);
        }
        server->writeFile(folder + "/" + file.path, body);
    }
    server->writeFile("fonts/" + fontName + ".otf", kErrorPage + std::string(2000, ' '));
    // The engine's font service is at "/fonts/"; names are escaped.
    std::string const fontPath = "/fonts//Harbour%20Sans.otf";
    auto const fonts = engine->fontManager;
    ASSERT_TRUE(fonts);

    LogCapture log;
    ASSERT_TRUE(build(folder));
    MapCheck last;
    ASSERT_TRUE(drawUntil(
        [&](MapCheck const& m) {
            return m.passed() && !requestsUnder(fontPath).empty() &&
                   errorLinesNaming(log, server->tlsUrl(fontPath)) != 0;
        },
        &last))
        << last.report;
    EXPECT_EQ(fonts->getFont(fontName), fonts->getFont(geometry::font::FontManager::DEFAULT_FONT_NAME));
    EXPECT_EQ(errorLinesNaming(log, server->tlsUrl(fontPath)), 1u);
    ASSERT_TRUE(indexHoldsTheViewDocument(folder));
    EXPECT_EQ(cacheIndexRows(cache.path(), server->tlsUrl(fontPath)), 0);

    auto const dejavu = fileText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GT(dejavu.size(), 1000u);
    server->writeFile("fonts/" + fontName + ".otf", dejavu);
    ASSERT_TRUE(build(folder));
    EXPECT_TRUE(drawUntil(
        [&](MapCheck const& m) {
            return m.passed() &&
                   fonts->getFont(fontName) != fonts->getFont(geometry::font::FontManager::DEFAULT_FONT_NAME);
        },
        &last))
        << last.report;
    EXPECT_TRUE(requestedAtLeast(fontPath, {fontPath}, 2));
    EXPECT_EQ(requestsUnder(fontPath)[fontPath], 2);
    EXPECT_EQ(errorLinesNaming(log, server->tlsUrl(fontPath)), 1u);
}

// ---- view documents out of bounds ----

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

TEST_F(MapViewIntegration, AViewDocumentWithANumberOutOfBoundsFailsWithALineAndWithoutGrowing) {
    VARMO_START_VIEW(64, 48);
    std::string const good = "bounds/good";
    auto const files = fixtures::mapSampleSet(server->tlsUrl("/" + good + "/"));
    auto const document = std::find_if(files.begin(), files.end(),
                                       [](auto const& file) { return file.path == kDocumentPath; });
    ASSERT_NE(document, files.end());
    Json::Value sample;
    {
        std::istringstream in(text(document->bytes));
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &sample, nullptr));
    }
    // The sample's own document builds the view, and is kept.
    server->writeFile(good + "/" + kDocumentPath, text(document->bytes));
    ViewInfoBase::SetDevConfigAddress(server->tlsUrl("/" + good + "/v1/view/Z4Rv2/"));
    manager->createView(viewInfo);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events, (std::vector<unsigned int>{3}));
    ASSERT_TRUE(runUntil([&] { return cacheIndexRows(cache.path(), server->tlsUrl("/" + good + "/" + kDocumentPath)) == 1; },
                         std::chrono::seconds(10)));

    auto layers = [&](int count) {
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < count; ++i) {
            Json::Value layer = sample["maps"]["basemap"]["layers"][0];
            layer["id"] = "layer" + std::to_string(i);
            list.append(layer);
        }
        return list;
    };
    struct Case {
        const char* name;
        std::function<void(Json::Value&)> change;
        const char* line;
    };
    std::vector<Case> const cases{
        {"max_level_too_large", [](Json::Value& d) { d["terrain"]["max_level"] = 2000000; },
         "\"max_level\" 2000000 is outside [0, 28]"},
        {"max_level_one_past", [](Json::Value& d) { d["terrain"]["max_level"] = 29; },
         "\"max_level\" 29 is outside [0, 28]"},
        {"max_level_negative", [](Json::Value& d) { d["terrain"]["max_level"] = -1; },
         "\"max_level\" -1 is outside [0, 28]"},
        {"max_level_past_32_bits", [](Json::Value& d) { d["terrain"]["max_level"] = Json::Int64(1) << 33; },
         "\"max_level\" 8589934592 is outside [0, 28]"},
        {"tile_resolution_too_large", [](Json::Value& d) { d["terrain"]["tile_resolution"] = 100000; },
         "\"tile_resolution\" 100000 is outside [32, 4096]"},
        {"tile_resolution_negative", [](Json::Value& d) { d["terrain"]["tile_resolution"] = -256; },
         "\"tile_resolution\" -256 is outside [32, 4096]"},
        {"tile_resolution_zero", [](Json::Value& d) { d["terrain"]["tile_resolution"] = 0; },
         "\"tile_resolution\" 0 is outside [32, 4096]"},
        {"tile_resolution_past_64_bits", [](Json::Value& d) { d["terrain"]["tile_resolution"] = 1e300; },
         "\"tile_resolution\" 1e+300 is outside [32, 4096]"},
        {"too_many_layers", [&](Json::Value& d) { d["maps"]["basemap"]["layers"] = layers(300); },
         "\"layers\" lists 300 entries, more than 256"},
        {"too_many_overlays",
         [&](Json::Value& d) {
             for (int i = 0; i < 65; ++i) {
                 d["maps"]["overlays"].append(d["maps"]["basemap"]);
             }
         },
         "\"overlays\" lists 65 entries, more than 64"},
        {"too_many_languages",
         [](Json::Value& d) {
             for (int i = 0; i < 100; ++i) {
                 d["languages"].append("l" + std::to_string(i));
             }
         },
         "\"languages\" lists 101 entries, more than 64"},
        // Past the parser's nesting limit, which it throws for.
        {"too_deep",
         [](Json::Value& d) {
             Json::Value deep(Json::arrayValue);
             for (int i = 0; i < 1100; ++i) {
                 Json::Value outer(Json::arrayValue);
                 outer.append(std::move(deep));
                 deep = std::move(outer);
             }
             d["deep"] = std::move(deep);
         },
         "not a usable view document: not JSON (Exceeded stackLimit in readValue().)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const folder = std::string("bounds/") + c.name;
        Json::Value changed = sample;
        c.change(changed);
        server->writeFile(folder + "/" + kDocumentPath, Json::writeString(Json::StreamWriterBuilder(), changed));
        ViewInfoBase::SetDevConfigAddress(server->tlsUrl("/" + folder + "/v1/view/Z4Rv2/"));
        std::string const address = server->tlsUrl("/" + folder + "/" + kDocumentPath);

        LogCapture log;
        long const before = residentBytes();
        events.clear();
        manager->createView(viewInfo);
        ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
        long const grown = residentBytes() - before;
        EXPECT_EQ(events, (std::vector<unsigned int>{4}));
        EXPECT_EQ(log.count("view document " + address + " refused: " + c.line), 1u);
        EXPECT_LT(grown, 8L << 20) << "resident memory grew by " << grown << " bytes";
        EXPECT_EQ(cacheIndexRows(cache.path(), server->tlsUrl("/" + folder + "/" + kDocumentPath)), 0);
    }
}

}  // namespace
}  // namespace varmo::test::viewmanager
