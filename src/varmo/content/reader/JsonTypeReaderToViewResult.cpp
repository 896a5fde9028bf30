#include "varmo/content/reader/JsonTypeReaderToViewResult.h"

#include <json/json.h>

#include <algorithm>

#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/common/StringUtils.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/RenderTargetManager.h"

namespace varmo::content::reader {

namespace {

using app::config::builder::RenderingInfoMaker;
using graphics::effect::IEffectPass;
using graphics::effect::IGraphicsCommand;

constexpr const char* kTechniqueFolder = "svc/config/techniques/";
constexpr const char* kEffectFolder = "svc/config/effects/";
constexpr std::uint32_t kVulkanDeviceType = 2;
constexpr std::int32_t kFirstZOrder = 10;

// A packaged description; null when the file is missing or no JSON. The
// asset manager refuses names that leave its root, which reads as missing.
Json::Value readDescription(view::IRenderView* view, std::string const& path) {
    Json::Value root;
    auto const assets = view->getAssetManager();
    auto const text = assets ? assets->getStringResource(path, true) : nullptr;
    if (text && !text->empty() &&
        !app::config::builder::detail::ParseJson(text->data(), text->data() + text->size(), root)) {
        root = Json::Value();
    }
    return root;
}

view::ClearBufferElements clearElementsOf(Json::Value const& entry) {
    view::ClearBufferElements clear;
    clear.color = image::Color(common::StringUtils::ToHexaUInt(entry["clear_color"].asString()));
    clear.colorVector = clear.color.getNRGBAColor();
    clear.depth = entry["clear_depth"].asFloat();
    clear.stencil = entry["clear_stencil"].asFloat();
    return clear;
}

}  // namespace

JsonTypeReaderToViewResult::JsonTypeReaderToViewResult(view::IRenderView* view, ContentType const& contentType)
    : JsonTypeReaderToViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToViewResult::_makeTechnique(
    std::string const& name) {
    if (_view->getGraphicsDevice()->getInfo().deviceType == kVulkanDeviceType) {
        return nullptr;
    }
    return _makeTechniqueGL(name);
}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToViewResult::_makeTechniqueGL(
    std::string const& name) {
    Json::Value const root = readDescription(_view, kTechniqueFolder + name);

    // Render passes address the n-th texture target as n; the list keeps
    // them across builds, so a rebuilt view draws into the same targets.
    auto const targets = _view->getRenderTargetManager();
    std::size_t position = 0;
    for (auto const& entry : root["render_targets"]) {
        if (entry["type"].asString() != "texture") {
            continue;
        }
        view::RenderTargetSamplerInfo const sampler{
            RenderingInfoMaker::GetSamplerFilterType(entry["minFilter"].asString()),
            RenderingInfoMaker::GetSamplerFilterType(entry["magFilter"].asString()),
            RenderingInfoMaker::GetSamplerWrapType(entry["wrapS"].asString()),
            RenderingInfoMaker::GetSamplerWrapType(entry["wrapT"].asString())};
        if (targets) {
            targets->provideScreenRenderTarget(position, _view->getViewport(), sampler);
        }
        ++position;
    }

    auto technique = std::make_shared<graphics::effect::EffectTechnique>();
    std::uint32_t index = 0;
    for (auto const& entry : root["render_pass"]) {
        auto renderPass = std::make_shared<graphics::effect::RenderPass>();
        renderPass->setRenderTargetIndex(entry["render_target"].asUInt());
        renderPass->setClearBufferElements(clearElementsOf(entry));
        technique->addRenderPass(renderPass);

        std::int32_t z = kFirstZOrder;
        auto addCommand = [&](std::shared_ptr<IGraphicsCommand> const& command) {
            if (command) {
                technique->addCommand(command, index);
                command->setZOrder(z++);
            }
        };
        for (auto const& operation : entry["operations"]) {
            std::string const type = operation["type"].asString();
            if (type == "command") {
                addCommand(RenderingInfoMaker::MakeGraphicsCommand(_view, operation, 0, 0));
            } else if (type == "effect") {
                z = std::max(z, operation["z_order"].asInt());
                std::string const operationName = operation["name"].asString();
                Json::Value const effect =
                    readDescription(_view, kEffectFolder + operation["effect"].asString() + "/effect");
                for (auto const& element : effect) {
                    std::string const kind = element["type"].asString();
                    if (kind == "command") {
                        addCommand(RenderingInfoMaker::MakeGraphicsCommand(_view, element, 0, 0));
                        continue;
                    }
                    auto pass = RenderingInfoMaker::MakePass(_view, element, kind, kEffectFolder, operationName);
                    if (pass) {
                        technique->addPass(pass, index);
                        pass->setZOrder(z++);
                    }
                }
            }
        }
        ++index;
    }
    return technique;
}

}  // namespace varmo::content::reader
