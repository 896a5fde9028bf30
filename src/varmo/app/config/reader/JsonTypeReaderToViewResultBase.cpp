/*
 * Carries a view document from downloaded bytes to a result and records the reason when there is
 * none. read screens the body and calls the virtual _makeViewResult, whose default hands the bytes
 * to ReadViewDocument with the subclass's _makeTechnique as a callback. Technique makers in turn
 * use _readDescription and _addOperations to turn packaged descriptions into commands and passes.
 * _nullData doubles as the mark of a refusal, recognised by pointer, so an override has to return
 * that very object when it refuses a document.
 */
#include "varmo/app/config/reader/JsonTypeReaderToViewResultBase.h"

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/common/Log.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::reader {

namespace {
// The downloader's code of a body received whole.
constexpr std::int32_t kReceived = 200;
// The device type of the Vulkan back end, which builds no technique.
constexpr std::uint32_t kDeviceTypeVulkan = 2;
}  // namespace

JsonTypeReaderToViewResultBase::JsonTypeReaderToViewResultBase(view::IRenderView* view,
                                                               content::ContentType const& contentType)
    : JsonTypeReaderToViewResultBase(view, contentType,
                                     std::make_shared<app::config::builder::ViewResult>()) {}

JsonTypeReaderToViewResultBase::JsonTypeReaderToViewResultBase(
    view::IRenderView* view, content::ContentType const& contentType,
    std::shared_ptr<base::object::IObject> nullData)
    : _view(view), _contentType(contentType), _nullData(std::move(nullData)) {}

void JsonTypeReaderToViewResultBase::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<base::command::ICommand> const&,
                                          std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    // Must come first: a reason left from the previous document would outlive a successful read,
    // and would also keep the test after _makeViewResult from filling in a new one.
    _lastRefusal.clear();
    if (!bytes || bytes->getLength() <= kMaximumNullLength || _view == nullptr) {
        // Set before the callback runs, so the callback can already ask getLastRefusal.
        _lastRefusal = _notReceived();
        (*callback)(_nullData);
        return;
    }
    auto result = _makeViewResult(*bytes);
    // A reason stored by _makeViewResult is more exact and is kept; only a refusal that came
    // without one gets a text here.
    if (result == _nullData && _lastRefusal.empty()) {
        // No technique is built for that device, so no document makes a view
        // there, however sound: the host is told so rather than blaming the
        // document.
        bool const vulkan = _view->getGraphicsDevice() &&
                            _view->getGraphicsDevice()->getInfo().deviceType == kDeviceTypeVulkan;
        _lastRefusal = vulkan ? "the Vulkan device (device type 2) builds no technique for a map or panorama "
                                "view: nothing is drawn on it"
                              : "not a usable view document";
    }
    (*callback)(result);
}

std::shared_ptr<base::object::IObject> JsonTypeReaderToViewResultBase::_makeViewResult(
    base::container::ByteArray const& bytes) {
    // The view argument is ignored because _makeTechnique works on the reader's own _view. The
    // lambda captures this, so the makers must not outlive the reader.
    auto const makers = app::config::builder::MapViewDocumentMakers(
        [this](view::IRenderView*, std::string const& name) { return _makeTechnique(name); });
    std::string refusal;
    auto result = app::config::builder::ReadViewDocument(bytes, _view, makers, &refusal);
    if (!result) {
        // A null result without a refusal text is not logged and leaves _lastRefusal empty, which
        // makes read supply the general reason.
        if (!refusal.empty()) {
            common::log2Error(common::kTagCore, "view document %s refused: %s", _documentAddress().c_str(),
                              refusal.c_str());
            _lastRefusal = refusal;
        }
        return _nullData;
    }
    return result;
}

std::string JsonTypeReaderToViewResultBase::_notReceived() const {
    // The transfer's own outcome when it failed; the downloader's code says
    // only that no body came ("404" for every such end).
    if (auto const failure = base::io::net::TransferFailures::find(_documentAddress())) {
        return "no document received: " + base::io::net::describe(*failure);
    }
    auto const* info = _option ? _option->downloaderInfo.get() : nullptr;
    // Code 200 describes a body that arrived, so its message would not explain why there is no
    // document.
    if (info == nullptr || info->code == kReceived) {
        return "no document received";
    }
    // Matches the downloader's message word for word; if that wording changes, this case falls
    // through to the general text below.
    if (info->message == "small size contents") {
        return "no document received: the body is too short to be one";
    }
    return "no document received: the transfer ended without a body (" + info->message + ")";
}

std::string JsonTypeReaderToViewResultBase::_documentAddress() const {
    return _option ? _option->uri.getUri() : std::string();
}

// A missing view, asset manager or file, an empty file and unreadable JSON all come back as the
// same null value, which callers can iterate as an empty list without checking.
Json::Value JsonTypeReaderToViewResultBase::_readDescription(std::string const& path) const {
    Json::Value root;
    auto const assets = _view != nullptr ? _view->getAssetManager() : nullptr;
    auto const text = assets ? assets->getStringResource(path, true) : nullptr;
    if (text && !text->empty() &&
        !app::config::builder::detail::ParseJson(text->data(), text->data() + text->size(), root)) {
        // Drops whatever a failed parse may have left in root, so that no caller works on half a
        // description.
        root = Json::Value();
    }
    return root;
}

void JsonTypeReaderToViewResultBase::_addOperations(Json::Value const& renderPass,
                                                    graphics::effect::IEffectTechnique& technique,
                                                    std::uint32_t renderPassIndex,
                                                    CommandMaker const& makeCommand,
                                                    PassMaker const& makePass) const {
    constexpr std::int32_t kFirstZOrder = 10;
    std::int32_t z = kFirstZOrder;
    auto addCommand = [&](Json::Value const& entry) {
        // A maker that returns nothing uses up no z-order, so the numbers stay consecutive across
        // skipped entries.
        if (auto const command = makeCommand(entry)) {
            technique.addCommand(command, renderPassIndex);
            command->setZOrder(z++);
        }
    };
    for (auto const& operation : renderPass["operations"]) {
        // An operation whose type is missing or is neither of the two words below is passed over
        // without a message.
        std::string const type = operation["type"].asString();
        if (type == "command") {
            addCommand(operation);
        } else if (type == "effect") {
            // The count only moves up. A command, an effect with "z_order" 20 and two elements,
            // then another command get 10, 20, 21 and 22; with "z_order" 5 they get 10, 11, 12 and
            // 13.
            z = std::max(z, operation["z_order"].asInt());
            std::string const operationName = operation["name"].asString();
            // The effect "sky" is read from "svc/config/effects/sky/effect". If it is missing,
            // nothing is added, but the raised z-order still applies to the operations that
            // follow.
            Json::Value const effect =
                _readDescription(kEffectFolder + operation["effect"].asString() + "/effect");
            for (auto const& element : effect) {
                std::string const kind = element["type"].asString();
                if (kind == "command") {
                    // Commands inside an effect share the count with its passes and never reach
                    // makePass.
                    addCommand(element);
                } else if (auto const pass = makePass(element, kind, operationName)) {
                    technique.addPass(pass, renderPassIndex);
                    pass->setZOrder(z++);
                }
            }
        }
    }
}

// Without a view, a later read stops at its first checks and _readDescription gives null. As the
// null data is dropped too, such a read calls back with an empty pointer, and getNullData returns
// one as well. The last refusal and the loading option are kept.
void JsonTypeReaderToViewResultBase::release() {
    _contentManager = nullptr;
    _view = nullptr;
    _nullData.reset();
}

}  // namespace varmo::app::config::reader
