#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/SharedServer.h"
#include "scene/PolicyTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"

namespace varmo::scene {
namespace {

using testing::PolicyFixture;
using Keys = PolicyFixture::Keys;

// Every body becomes a drawable shape.
class ShapeReader : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    void read(std::shared_ptr<base::container::ByteArray> const&, std::shared_ptr<base::command::ICommand> const&,
              std::shared_ptr<Callback> const& callback) override {
        (*callback)(testing::MakeDrawableShape());
    }
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _null; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return _type; }
    void setContentManager(content::IContentManager*) override {}
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 0; }
    void setOption(std::shared_ptr<content::LoadingOption> const&) override {}
    void release() override {}

private:
    content::ContentType _type{"policy_tile"};
    std::shared_ptr<base::object::IObject> _null;
};

std::string PathOf(terrain::TileKey const& key) {
    return "policy/" + std::to_string(terrain::GetLevel(key)) + "/" + std::to_string(terrain::GetColumn(key)) + "/" +
           std::to_string(terrain::GetRow(key)) + ".bin";
}

class PolicyIntegration : public ::testing::TestWithParam<int> {};

// Tiles loaded through the real content manager from nginx; the camera moves
// away while the first downloads are in flight.
TEST_P(PolicyIntegration, ATileThatLeavesWhileDownloadingIsNeverShown) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);
    test::ScopedTempDir dir("varmo-policy-e2e");

    PolicyFixture f;
    f.go(10, 5e5);
    Keys const there = f.leaves();
    f.go(10);
    Keys const here = f.leaves();
    ASSERT_EQ(here.size(), 12u);
    for (auto const& keys : {here, there}) {
        for (auto const& key : keys) {
            server->writeFile(PathOf(key), "tile");
        }
    }

    auto assets = std::make_shared<content::asset::AssetManager>();
    assets->setRootPath(dir.path());
    assets->setDocumentDirectoryPath(dir.path());
    assets->setCacheDirectoryPath(dir.path());
    auto manager = content::factory::CreateAsyncContentManager(content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1},
                                                               assets);
    manager->initialize();
    manager->setExcutionTime(5);
    manager->addTypeReader(std::make_shared<ShapeReader>());
    f.layer->setContentManager(manager);
    layer::ContentOption option;
    option.contentType = "policy_tile";
    f.layer->setContentOption(option);
    auto data = std::make_shared<terrain::TileUriFuncData>();
    data->templates = {server->httpUrl("/policy/[z]/[x]/[y].bin")};
    f.layer->setContentUriFunc(f.tiles.tiles->getTileUriFunc(data));

    layer::policy::LayerPolicyOption policyOption;
    f.attach(GetParam() == 0 ? factory::LayerFactory::CreateVisibleNode(policyOption)
                             : factory::LayerFactory::CreateKeepingVisibleNode(policyOption));
    f.go(10, 5e5);  // the first dozen are still downloading

    bool leftShown = false;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (f.shown() != there && std::chrono::steady_clock::now() < deadline) {
        manager->execute();
        for (auto const& key : here) {
            leftShown |= f.shown().count(key) != 0;
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(f.shown(), there);
    EXPECT_FALSE(leftShown);
    f.layer->setEnable(false);
    manager->release();
}

INSTANTIATE_TEST_SUITE_P(Policies, PolicyIntegration, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param == 0 ? "VisibleNode" : "KeepingVisibleNode"; });

}  // namespace
}  // namespace varmo::scene
