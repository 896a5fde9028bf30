#include <json/value.h>

#include <string>
#include <utility>

#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/app/config/reader/WayscopeDocumentTypeReaderBase.h"
#include "varmo/app/config/reader/WayscopeRangeSearchDocumentTypeReader.h"
#include "varmo/common/Log.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/reader/JsonDocument.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"

namespace varmo::app::config::reader {

namespace {

// The member of an object, or null: members of other values do not exist.
Json::Value const* wayscopeMember(Json::Value const& object, std::string const& key) {
    return object.isObject() ? object.find(key.data(), key.data() + key.size()) : nullptr;
}

}  // namespace

WayscopeDocumentTypeReaderBase::WayscopeDocumentTypeReaderBase(
    content::ContentType const& contentType, view::IRenderView* view,
    std::shared_ptr<panorama::data::PanoramaResultBase> const& nullData,
    std::shared_ptr<panorama::data::PanoramaResultBase> const& emptyData)
    : content::reader::TypeReaderBase(contentType), _view(view), _nullData(nullData), _emptyData(emptyData) {
    nullData->setErrorCode(kResultEmpty);
    emptyData->setErrorCode(kResultNoPanorama);
}

void WayscopeDocumentTypeReaderBase::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<base::command::ICommand> const&,
                                          std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    if (!bytes || bytes->getLength() <= 1) {
        _answer(*callback, kResultEmpty, _nullData);
        return;
    }
    Json::Value root;
    std::string reason;
    if (!content::reader::ParseJsonText(*bytes, root, &reason)) {
        common::log2Error(common::kTagCore, "panorama document %s refused: %s",
                          _option ? _option->uri.getUri().c_str() : "", reason.c_str());
        _answer(*callback, kResultNotJson, _getInvalidJsonData());
        return;
    }
    Json::Value const* streetView = wayscopeMember(root, "street_view");
    Json::Value const* count = streetView != nullptr ? wayscopeMember(*streetView, "cnt") : nullptr;
    // A count that is an array or an object has no text: no count at all.
    if (count == nullptr || count->isArray() || count->isObject() || count->asString() == "0") {
        _answer(*callback, kResultNoPanorama, _emptyData);
        return;
    }
    auto result = _makeResult(*streetView);
    if (!result) {
        _answer(*callback, kResultNoPanorama, _emptyData);
        return;
    }
    result->setErrorCode(kResultOk);
    _answer(*callback, kResultOk, result);
}

void WayscopeDocumentTypeReaderBase::_answer(Callback const& callback, int code, Record const& record) {
    _resultCode = code;
    callback(record);
}

void WayscopeDocumentTypeReaderBase::release() {
    content::reader::TypeReaderBase::release();
    _nullData.reset();
    _view = nullptr;
}

WayscopeDocumentTypeReader::WayscopeDocumentTypeReader(view::IRenderView* view)
    : WayscopeDocumentTypeReaderBase(kContentType, view, std::make_shared<panorama::data::WayscopeResult>(),
                                     std::make_shared<panorama::data::WayscopeResult>()) {}

std::shared_ptr<panorama::data::PanoramaResultBase> WayscopeDocumentTypeReader::_makeResult(
    Json::Value const& streetView) {
    Json::Value const* street = wayscopeMember(streetView, "street");
    // A "street" that is no object holds no panorama.
    if (street == nullptr || !street->isObject()) {
        return nullptr;
    }
    auto result = std::make_shared<panorama::data::WayscopeResult>();
    result->updateWithJsonValue(*street);
    return result;
}

WayscopeRangeSearchDocumentTypeReader::WayscopeRangeSearchDocumentTypeReader(view::IRenderView* view)
    : WayscopeDocumentTypeReaderBase(kContentType, view,
                                     std::make_shared<panorama::data::WayscopeRangeSearchResult>(),
                                     std::make_shared<panorama::data::WayscopeRangeSearchResult>()) {}

std::shared_ptr<panorama::data::PanoramaResultBase> WayscopeRangeSearchDocumentTypeReader::_makeResult(
    Json::Value const& streetView) {
    auto result = std::make_shared<panorama::data::WayscopeRangeSearchResult>();
    result->updateWithJsonValue(streetView);
    return result;
}

}  // namespace varmo::app::config::reader
