#include "varmo/content/reader/JsonTypeReaderToViewResultBase.h"

#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/common/Log.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content::reader {

JsonTypeReaderToViewResultBase::JsonTypeReaderToViewResultBase(view::IRenderView* view,
                                                               ContentType const& contentType)
    : _view(view), _contentType(contentType), _nullData(std::make_shared<app::config::builder::ViewResult>()) {}

void JsonTypeReaderToViewResultBase::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<base::command::ICommand> const&,
                                          std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    if (!bytes || bytes->getLength() <= kMaximumNullLength || _view == nullptr) {
        (*callback)(_nullData);
        return;
    }
    (*callback)(_makeViewResult(*bytes));
}

std::shared_ptr<base::object::IObject> JsonTypeReaderToViewResultBase::_makeViewResult(
    base::container::ByteArray const& bytes) {
    auto const makers = app::config::builder::MapViewDocumentMakers(
        [this](view::IRenderView*, std::string const& name) { return _makeTechnique(name); });
    std::string refusal;
    auto result = app::config::builder::ReadViewDocument(bytes, _view, makers, &refusal);
    if (!result) {
        if (!refusal.empty()) {
            common::log2Error(common::kTagCore, "view document %s refused: %s",
                              _option ? _option->uri.getUri().c_str() : "", refusal.c_str());
        }
        return _nullData;
    }
    return result;
}

void JsonTypeReaderToViewResultBase::release() {
    _contentManager = nullptr;
    _view = nullptr;
    _nullData.reset();
}

}  // namespace varmo::content::reader
