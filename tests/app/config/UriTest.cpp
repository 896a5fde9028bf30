// Tile and request addresses: the secure-scheme rule, the search offset, host
// spreading and the label-tile query suffix.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestRenderView.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/scene/terrain/QuadTileSystemBase.h"

namespace {

using varmo::app::config::uri::LabelTileUri;
using varmo::app::config::uri::RequestUri;
using varmo::app::config::uri::TileUri;
using varmo::app::config::uri::UriData;

TEST(UriDataTest, SecureSchemeAndSearchOffset) {
    struct Case {
        std::string url;
        std::string expected;
        int searchOffset;
    };
    std::vector<Case> const cases{
        // Turned secure: the "[" moves by the added character.
        {"http://t.example/[z]/[x]/[y].png", "https://t.example/[z]/[x]/[y].png", 18},
        {"http://a.example/r?next=http://b.example/[z]", "https://a.example/r?next=https://b.example/[z]",
         43},
        // A secure address anywhere keeps every plain one.
        {"http://a.example/r?next=https://b.example/[z]", "http://a.example/r?next=https://b.example/[z]",
         42},
        {"https://t.example/[z]", "https://t.example/[z]", 18},
        // Neither scheme, no placeholder, a placeholder first.
        {"tiles/[z]/[x]/[y]", "tiles/[z]/[x]/[y]", 6},
        {"https://t.example/static.png", "https://t.example/static.png", -1},
        {"[z]/[x]/[y]", "[z]/[x]/[y]", 0},
        {"", "", -1},
        // Case-sensitive.
        {"HTTP://t.example/[z]", "HTTP://t.example/[z]", 17},
    };
    for (auto const& c : cases) {
        auto const data = UriData::MakeUriData(c.url);
        EXPECT_EQ(data.url, c.expected) << c.url;
        EXPECT_EQ(data.searchOffset, c.searchOffset) << c.url;
    }
}

TEST(TileUriTest, HostMarkerSpreadsOverFourHostsForTilesAndRequests) {
    varmo::test::TestRenderView view;
    TileUri tiles(view);
    RequestUri requests;
    auto const data = UriData::MakeUriData("https://map|4|.example/|4|/[z]/[x]/[y].png");
    tiles.setData(data);
    requests.setData(data);

    std::vector<std::string> const expected{
        "https://map1.example/|4|/[z]/[x]/[y].png", "https://map2.example/|4|/[z]/[x]/[y].png",
        "https://map3.example/|4|/[z]/[x]/[y].png", "https://map4.example/|4|/[z]/[x]/[y].png"};
    EXPECT_EQ(tiles.getTileUriFuncData()->templates, expected);
    EXPECT_EQ(tiles.getTileUriFuncData()->suffix, "");
    EXPECT_EQ(requests.getRequestUriFuncData()->templates, expected);
    EXPECT_EQ(tiles.getData().url, data.url);
    EXPECT_EQ(requests.getData().url, data.url);
}

TEST(TileUriTest, SpreadTemplatesStillFillTheirFirstPlaceholder) {
    // The marker shortens the host by two characters; the search offset must
    // follow, or "[z]" would lie before it and stay in the address.
    varmo::test::TestRenderView view;
    TileUri tiles(view);
    tiles.setData(UriData::MakeUriData("https://map|4|.example/[z]/[x]/[y].png"));
    auto const func = varmo::scene::terrain::MakeTileUriFunc(tiles.getTileUriFuncData(), {'z', 'y', 'x'});
    // Level 7, row 11, column 6: column 6 picks the third host.
    varmo::scene::terrain::TileKey const key{7, 11, 6};
    EXPECT_EQ((*func)(key, "").getUri(), "https://map3.example/7/6/11.png");

    RequestUri requests;
    requests.setData(UriData::MakeUriData("https://pano|4|.example/[z]"));
    EXPECT_EQ(requests.getRequestUriFuncData()->searchOffset, 22);
    EXPECT_EQ(requests.getRequestUriFuncData()->templates[0].find('['), 22u);

    // A marker after the placeholder leaves the offset alone.
    requests.setData(UriData::MakeUriData("https://pano.example/[z]?h=|4|"));
    EXPECT_EQ(requests.getRequestUriFuncData()->searchOffset, 21);
}

TEST(TileUriTest, SecondSetDataKeepsOnlyTheSecondTemplates) {
    varmo::test::TestRenderView view;
    TileUri tiles(view);
    RequestUri requests;
    auto const record = tiles.getTileUriFuncData();
    auto const requestRecord = requests.getRequestUriFuncData();
    tiles.setData(UriData::MakeUriData("https://map|4|.example/[z]/[x]/[y]"));
    requests.setData(UriData::MakeUriData("https://pano|4|.example/[z]"));
    requestRecord->parameters["panoid"] = "1";

    tiles.setData(UriData::MakeUriData("https://other.example/[z]/[x]/[y]"));
    requests.setData(UriData::MakeUriData("https://single.example/q"));
    // The same records, which tile systems hold, are changed in place.
    EXPECT_EQ(tiles.getTileUriFuncData(), record);
    EXPECT_EQ(record->templates, std::vector<std::string>{"https://other.example/[z]/[x]/[y]"});
    EXPECT_EQ(record->searchOffset, 22);
    EXPECT_EQ(requests.getRequestUriFuncData(), requestRecord);
    EXPECT_EQ(requestRecord->templates, std::vector<std::string>{"https://single.example/q"});
    EXPECT_EQ(requestRecord->searchOffset, -1);
    EXPECT_TRUE(requestRecord->parameters.empty());
}

TEST(TileUriTest, LabelTileSuffixCarriesTheFlagAndLanguage) {
    varmo::test::TestRenderView view;
    LabelTileUri plain(view);
    plain.setData(UriData::MakeUriData("https://label|4|.example/[z]/[x]/[y]"));
    // One template, no host spreading, the offset left as it was.
    EXPECT_EQ(plain.getTileUriFuncData()->templates,
              std::vector<std::string>{"https://label|4|.example/[z]/[x]/[y]"});
    EXPECT_EQ(plain.getTileUriFuncData()->suffix, "?&h=false&language=ko");
    EXPECT_EQ(plain.getTileUriFuncData()->searchOffset, 0);

    LabelTileUri query(view);
    query.setData(UriData::MakeUriData("https://label.example/[z]/[x]/[y]?v=2"));
    EXPECT_EQ(query.getTileUriFuncData()->suffix, "&h=false&language=ko");

    // Rebuilt for each language (after every style load): the suffix
    // follows, the address keeps its one template.
    for (char const* language : {"en", "ja", "en"}) {
        plain.setLanguage(language);
        EXPECT_EQ(plain.getLanguage(), language);
        EXPECT_EQ(plain.getTileUriFuncData()->suffix, std::string("?&h=false&language=") + language);
    }
    plain.setData(plain.getData());
    EXPECT_EQ(plain.getTileUriFuncData()->templates,
              std::vector<std::string>{"https://label|4|.example/[z]/[x]/[y]"});
}

}  // namespace
