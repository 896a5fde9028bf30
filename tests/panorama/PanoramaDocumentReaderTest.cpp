// The panorama service's two documents through their readers: the result
// code and the record of every kind of answer, hostile ones included, and the
// records read from the documents the sample panorama serves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ReadNow.h"
#include "fixtures/PanoramaSample.h"
#include "support/LogCapture.h"
#include "varmo/app/config/factory/PanoramaReaderFactory.h"
#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/app/config/reader/WayscopeRangeSearchDocumentTypeReader.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"

namespace varmo::test::panorama {
namespace {

using app::config::reader::WayscopeDocumentTypeReader;
using app::config::reader::WayscopeDocumentTypeReaderBase;
using app::config::reader::WayscopeRangeSearchDocumentTypeReader;
using varmo::panorama::data::WayscopeRangeSearchResult;
using varmo::panorama::data::WayscopeResult;
using readers::Answer;
using readers::readNow;

constexpr const char* kPanorama = R"({"id": "7", "wtmx": 200000, "wtmy": 500000, "img_path": "a/b/C1"})";

std::string infoDocument(std::string const& count, std::string const& street) {
    return R"({"street_view": {"cnt": )" + count + R"(, "street": )" + street + "}}";
}
std::string searchDocument(std::string const& count, std::string const& list) {
    return R"({"street_view": {"cnt": )" + count + R"(, "streetList": )" + list + "}}";
}

enum class Record { Null, Empty, New };

struct Case {
    const char* name;
    std::string body;
    int code;
    Record record;
};

template <class Reader, class Made>
void expectAnswers(std::vector<Case> const& cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(nullptr);
        EXPECT_EQ(reader.getResultCode(), WayscopeDocumentTypeReaderBase::kResultUnread);
        Answer const answer = readNow(reader, c.body);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.insideRead);
        EXPECT_EQ(reader.getResultCode(), c.code);
        switch (c.record) {
            case Record::Null:
                EXPECT_EQ(answer.result, reader.getNullData());
                break;
            case Record::Empty:
                EXPECT_EQ(answer.result, reader.getEmptyData());
                break;
            case Record::New: {
                auto const made = std::dynamic_pointer_cast<Made>(answer.result);
                ASSERT_TRUE(made);
                EXPECT_NE(answer.result, reader.getNullData());
                EXPECT_NE(answer.result, reader.getEmptyData());
                EXPECT_EQ(made->getErrorCode(), 0);
                break;
            }
        }
    }
}

// What both documents answer alike; a hostile body is a code, never a throw.
// An answer without a panorama is the range search's empty record (code 2)
// and the information document's refusal (code 4, the null record).
std::vector<Case> sharedCases(int noPanorama, Record noPanoramaRecord) {
    return {
        {"no body", "", 3, Record::Null},
        {"one byte", "{", 3, Record::Null},
        {"empty object", "{}", noPanorama, noPanoramaRecord},
        {"root is an array", "[1, 2]", noPanorama, noPanoramaRecord},
        {"root is a number", "17", noPanorama, noPanoramaRecord},
        {"root is a text", R"("street_view")", noPanorama, noPanoramaRecord},
        {"street_view is a text", R"({"street_view": "x"})", noPanorama, noPanoramaRecord},
        {"no cnt", R"({"street_view": {"street": {}, "streetList": []}})", noPanorama, noPanoramaRecord},
        {"cnt 0 as a number", infoDocument("0", kPanorama), noPanorama, noPanoramaRecord},
        {"cnt 0 as a text", infoDocument(R"("0")", kPanorama), noPanorama, noPanoramaRecord},
        {"cnt 0 with a list", searchDocument("0", std::string("[") + kPanorama + "]"), noPanorama,
         noPanoramaRecord},
        {"cnt is an array", infoDocument("[1]", kPanorama), noPanorama, noPanoramaRecord},
        {"cnt is an object", infoDocument(R"({"n": 1})", kPanorama), noPanorama, noPanoramaRecord},
    };
}

TEST(PanoramaDocumentReader, InformationDocumentCodes) {
    auto cases = sharedCases(4, Record::Null);
    cases.push_back({"no JSON", "<html>busy</html>", 1, Record::Null});
    cases.push_back({"cut body", infoDocument("1", kPanorama).substr(0, 40), 1, Record::Null});
    cases.push_back({"cnt 1 without street", R"({"street_view": {"cnt": "1"}})", 4, Record::Null});
    cases.push_back({"street is a text", infoDocument("1", R"("7")"), 4, Record::Null});
    cases.push_back(
        {"street is an array", infoDocument("1", std::string("[") + kPanorama + "]"), 4, Record::Null});
    cases.push_back({"a panorama", infoDocument("1", kPanorama), 0, Record::New});
    cases.push_back({"cnt as a number", infoDocument("3", kPanorama), 0, Record::New});
    cases.push_back({"a panorama without any key", infoDocument(R"("1")", "{}"), 4, Record::Null});
    expectAnswers<WayscopeDocumentTypeReader, WayscopeResult>(cases);
}

// A panorama object the view could not show is refused with the member and
// what was wrong, never read as a place at 0, at no number or without its
// images.
TEST(PanoramaDocumentReader, APanoramaTheViewCannotShowIsRefusedWithItsReason) {
    struct Refusal {
        const char* name;
        std::string street;
        std::string reason;
    };
    std::vector<Refusal> const cases = {
        {"no id", R"({"wtmx": 1, "wtmy": 2, "img_path": "a"})", R"("id" is missing)"},
        {"id is an array", R"({"id": [7], "wtmx": 1, "wtmy": 2, "img_path": "a"})",
         R"("id" is an array, not a text)"},
        {"empty id", R"({"id": "", "wtmx": 1, "wtmy": 2, "img_path": "a"})", R"("id" is empty)"},
        {"no img_path", R"({"id": "7", "wtmx": 1, "wtmy": 2})", R"("img_path" is missing)"},
        {"empty img_path", R"({"id": "7", "wtmx": 1, "wtmy": 2, "img_path": ""})", R"("img_path" is empty)"},
        {"no wtmy", R"({"id": "7", "wtmx": 1, "img_path": "a"})", R"("wtmy" is missing)"},
        {"wtmx is an object", R"({"id": "7", "wtmx": {"v": 1}, "wtmy": 2, "img_path": "a"})",
         R"("wtmx" is an object, not a number)"},
        {"wtmx is null", R"({"id": "7", "wtmx": null, "wtmy": 2, "img_path": "a"})",
         R"("wtmx" is null, not a number)"},
        {"wtmy is a word", R"({"id": "7", "wtmx": 1, "wtmy": "north", "img_path": "a"})",
         R"("wtmy" "north" is not a number)"},
        {"wtmx is no number at its end", R"({"id": "7", "wtmx": "12abc", "wtmy": 2, "img_path": "a"})",
         R"("wtmx" "12abc" is not a number)"},
        {"wtmx overflows", R"({"id": "7", "wtmx": "1e999", "wtmy": 2, "img_path": "a"})",
         R"("wtmx" "1e999" is not finite)"},
        {"off the globe", R"({"id": "7", "wtmx": "1e308", "wtmy": "-1e308", "img_path": "a"})",
         R"("wtmx", "wtmy" (1e+308, -1e+308) lie off the globe)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        WayscopeDocumentTypeReader reader(nullptr);
        Answer const answer = readNow(reader, infoDocument("1", c.street));
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.result, reader.getNullData());
        EXPECT_EQ(reader.getResultCode(), WayscopeDocumentTypeReaderBase::kResultRefused);
        EXPECT_EQ(reader.getRefusal(), c.reason);
        // The content manager writes the line, with this reason, and it is
        // the only one: the reading of the panorama adds none.
        EXPECT_EQ(log.count(c.reason), 0u);
        EXPECT_EQ(log.count("imagePath"), 0u);
    }
}

TEST(PanoramaDocumentReader, RangeSearchDocumentCodes) {
    auto cases = sharedCases(2, Record::Empty);
    cases.push_back({"no JSON", "<html>busy</html>", 1, Record::Empty});
    cases.push_back({"cnt 1 without a list", R"({"street_view": {"cnt": "1"}})", 0, Record::New});
    cases.push_back({"list is an object", searchDocument("1", kPanorama), 0, Record::New});
    cases.push_back({"a list", searchDocument(R"("1")", std::string("[") + kPanorama + "]"), 0, Record::New});
    expectAnswers<WayscopeRangeSearchDocumentTypeReader, WayscopeRangeSearchResult>(cases);
}

TEST(PanoramaDocumentReader, StandInRecordsCarryTheirCodesAndReleaseDropsTheNullOne) {
    WayscopeDocumentTypeReader info(nullptr);
    WayscopeRangeSearchDocumentTypeReader search(nullptr);
    for (WayscopeDocumentTypeReaderBase* reader :
         std::vector<WayscopeDocumentTypeReaderBase*>{&info, &search}) {
        auto const null =
            std::dynamic_pointer_cast<varmo::panorama::data::PanoramaResultBase>(reader->getNullData());
        auto const empty =
            std::dynamic_pointer_cast<varmo::panorama::data::PanoramaResultBase>(reader->getEmptyData());
        ASSERT_TRUE(null);
        ASSERT_TRUE(empty);
        EXPECT_EQ(null->getErrorCode(), 3);
        EXPECT_EQ(empty->getErrorCode(), 2);
        reader->release();
        EXPECT_FALSE(reader->getNullData());
        EXPECT_EQ(reader->getRenderView(), nullptr);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<WayscopeResult>(info.getEmptyData()));
    EXPECT_TRUE(std::dynamic_pointer_cast<WayscopeRangeSearchResult>(search.getEmptyData()));
}

TEST(PanoramaDocumentReader, NoJsonIsLoggedOnce) {
    LogCapture log;
    WayscopeDocumentTypeReader reader(nullptr);
    readNow(reader, "<html>busy</html>");
    EXPECT_EQ(log.count("panorama document"), 1u);
    log.clear();
    readNow(reader, "");
    // A range search without hits is an answer, not a fault.
    WayscopeRangeSearchDocumentTypeReader search(nullptr);
    readNow(search, "{}");
    EXPECT_EQ(log.count("panorama document"), 0u);
}

TEST(PanoramaDocumentReader, FactoryMakesEachReaderUnderItsContentType) {
    auto const info = app::config::factory::PanoramaReaderFactory::CreateWayscopeDocumentTypeReader(nullptr);
    auto const search =
        app::config::factory::PanoramaReaderFactory::CreateWayscopeRangeSearchDocumentTypeReader(nullptr);
    ASSERT_TRUE(std::dynamic_pointer_cast<WayscopeDocumentTypeReader>(info));
    ASSERT_TRUE(std::dynamic_pointer_cast<WayscopeRangeSearchDocumentTypeReader>(search));
    EXPECT_EQ(info->getContentType().getName(), "jsonWayscope");
    EXPECT_EQ(search->getContentType().getName(), "jsonWayscopeRangeSearch");
    EXPECT_NE(info, app::config::factory::PanoramaReaderFactory::CreateWayscopeDocumentTypeReader(nullptr));
}

// The documents the sample panorama serves, as the sample writer makes them.
class SamplePanoramaDocuments : public ::testing::Test {
protected:
    std::string document(std::string const& path) {
        for (auto const& file : fixtures::panoramaSampleSet("https://127.0.0.1:8443/")) {
            if (file.path == path) {
                return std::string(file.bytes.begin(), file.bytes.end());
            }
        }
        ADD_FAILURE() << "the sample has no " << path;
        return {};
    }
    fixtures::PanoramaSampleSite const site = fixtures::panoramaSampleSite();
};

TEST_F(SamplePanoramaDocuments, InformationDocumentReadsIntoItsPanorama) {
    WayscopeDocumentTypeReader reader(nullptr);
    auto const result =
        std::dynamic_pointer_cast<WayscopeResult>(readNow(reader, document("wayscope/info/" + site.panoramaId)).result);
    ASSERT_TRUE(result);
    EXPECT_EQ(reader.getResultCode(), 0);
    EXPECT_EQ(result->getPanoId(), site.panoramaId);
    EXPECT_EQ(result->getImagePath(), site.imagePath);
    EXPECT_EQ(result->getShotTool(), site.shotTool);
    EXPECT_EQ(result->getDate(), "2024.05");
    EXPECT_EQ(result->getAddress(), "1 Sample Street");
    EXPECT_EQ(result->getAreaType(), std::string(1, '\0'));
    EXPECT_DOUBLE_EQ(result->getPhotoX(), site.position.x);
    EXPECT_DOUBLE_EQ(result->getPhotoY(), site.position.y);
    ASSERT_EQ(result->getSpots().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(result->getSpots()[i]->getPanoId(), site.spotIds[i]);
        EXPECT_DOUBLE_EQ(result->getSpots()[i]->getAngle(), site.spotPans[i]);
        EXPECT_DOUBLE_EQ(result->getSpots()[i]->getPhotoY(), site.spotPositions[i].y);
    }
    // The spot 10 m north of the panorama lies north of it on the map too.
    EXPECT_GT(result->getSpots()[0]->getPosition().y, result->getPosition().y);
    EXPECT_LT(result->getSpots()[1]->getPosition().y, result->getPosition().y);
    EXPECT_TRUE(result->getPastStreets().empty());
}

TEST_F(SamplePanoramaDocuments, RangeSearchDocumentReadsIntoItsList) {
    WayscopeRangeSearchDocumentTypeReader reader(nullptr);
    auto const result =
        std::dynamic_pointer_cast<WayscopeRangeSearchResult>(readNow(reader, document("wayscope/search")).result);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->getCount(), 1);
    EXPECT_EQ(result->getResult(0)->getPanoId(), site.panoramaId);
    EXPECT_EQ(result->getResult(0)->getSpots().size(), 2u);
    EXPECT_THROW(result->getResult(1), std::out_of_range);
}

}  // namespace
}  // namespace varmo::test::panorama
