#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::graphics::effect {
class IEffectPass;
class IEffectTechnique;
class IGraphicsCommand;
}  // namespace varmo::graphics::effect
namespace Json {
class Value;
}

namespace varmo::app::config::reader {

// Reads a map view's view-information document into a ViewResult (terrain,
// technique, maps, languages, switches) on the render thread, inside read:
// the document is small and what it builds needs the view's device. Every
// unusable document is answered with the one null result, which the content
// manager neither caches in memory nor confirms on disk. The technique is
// made by the back end's subclass.
class JsonTypeReaderToViewResultBase : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    // Bodies this short are answered with the null data without parsing.
    static constexpr unsigned int kMaximumNullLength = 9;
    // Where technique descriptions and effect folders are packaged.
    static constexpr const char* kTechniqueFolder = "svc/config/techniques/";
    static constexpr const char* kEffectFolder = "svc/config/effects/";

    // The view is not owned and must outlive the reader or its release.
    JsonTypeReaderToViewResultBase(view::IRenderView* view, content::ContentType const& contentType);
    // A reader of another view document, answering its own null result.
    JsonTypeReaderToViewResultBase(view::IRenderView* view, content::ContentType const& contentType,
                                   std::shared_ptr<base::object::IObject> nullData);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return _contentType; }
    void setContentManager(content::IContentManager* manager) override { _contentManager = manager; }
    void setPriority(std::int32_t priority) override { _priority = priority; }
    std::int32_t getPriority() const override { return _priority; }
    void setOption(std::shared_ptr<content::LoadingOption> const& option) override { _option = option; }
    // Forgets the content manager and the view and drops the null data.
    void release() override;

    // Why the last document read gave the null data, in a few words ("no
    // document received (404: ...)", the refusal of a value); empty after a
    // usable document.
    std::string const& getLastRefusal() const { return _lastRefusal; }

protected:
    // The technique the document names; an empty pointer makes the document
    // unusable.
    virtual std::shared_ptr<graphics::effect::IEffectTechnique> _makeTechnique(std::string const& name) = 0;
    // The result of a document, or the null data.
    virtual std::shared_ptr<base::object::IObject> _makeViewResult(base::container::ByteArray const& bytes);

    // What a back end's technique maker makes of an operation of type
    // "command" and of an effect's command elements.
    using CommandMaker =
        std::function<std::shared_ptr<graphics::effect::IGraphicsCommand>(Json::Value const& entry)>;
    // What it makes of an effect's other elements: the element, its "type"
    // word and the operation's "name". An empty pass adds nothing.
    using PassMaker = std::function<std::shared_ptr<graphics::effect::IEffectPass>(
        Json::Value const& element, std::string const& kind, std::string const& operationName)>;

    // A packaged description under the view's asset root; null when the file
    // is missing or no JSON. The asset manager refuses names that leave its
    // root, which reads as missing.
    Json::Value _readDescription(std::string const& path) const;
    // Adds the operations of one render pass description to render pass
    // `renderPassIndex` of the technique, in order: commands, and the
    // elements of the effect files "svc/config/effects/" + effect +
    // "/effect". Z-orders count up from 10 by what was added; an effect
    // starts at its "z_order" when that is higher.
    void _addOperations(Json::Value const& renderPass, graphics::effect::IEffectTechnique& technique,
                        std::uint32_t renderPassIndex, CommandMaker const& makeCommand,
                        PassMaker const& makePass) const;

    // Where the map and panorama documents' techniques differ.
    struct TechniqueRules {
        // The clear depth and stencil of every render pass from the top of
        // the technique description instead of from each render pass.
        bool topLevelClearValues = false;
        // OpenGL ES: every operation into render pass 0.
        bool operationsInFirstRenderPass = false;
        // Metal: a render pass naming a target the description does not
        // create makes no technique, instead of one whose render pass is
        // left without operations.
        bool missingTargetUnusable = false;
    };
    // The OpenGL ES technique of the description "svc/config/techniques/" +
    // name (JsonTypeReaderToViewResult.cpp). Never empty: missing description
    // files give a technique without render passes. The texture targets the
    // description lists take the first positions of the view's render-target
    // list, so building the technique again reuses them.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeGlesTechnique(std::string const& name,
                                                                           TechniqueRules const& rules);
    // The Metal technique of the description
    // (JsonTypeReaderToMetalMapViewResult.cpp). Texture render targets are
    // numbered by their position in "render_targets" and addressed by a
    // render pass as n, the n-th created; a rebuilt view draws into the same
    // targets. Without a Metal device the technique has no render passes.
    std::shared_ptr<graphics::effect::IEffectTechnique> _makeMetalTechnique(std::string const& name,
                                                                            TechniqueRules const& rules);

    // The address of the document being read, for log lines; "" when unknown.
    std::string _documentAddress() const;
    // Why no document came, as the transfer ended.
    std::string _notReceived() const;

    view::IRenderView* _view;

private:
    content::ContentType _contentType;
    std::int32_t _priority = 1;
    content::IContentManager* _contentManager = nullptr;
    std::shared_ptr<content::LoadingOption> _option;
    std::shared_ptr<base::object::IObject> _nullData;
    std::string _lastRefusal;
};

}  // namespace varmo::app::config::reader
