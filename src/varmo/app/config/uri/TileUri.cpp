#include "varmo/app/config/uri/TileUri.h"

namespace varmo::app::config::uri {

void TileUriBase::setData(UriData const& data) {
    _data = data;
    _updateUri();
}

void TileUri::_updateUri() {
    auto spread = SpreadHosts(_data);
    _funcData->templates = std::move(spread.templates);
    _funcData->searchOffset = spread.searchOffset;
    _funcData->suffix.clear();
}

void LabelTileUri::_updateUri() {
    _funcData->suffix = _data.url.find('?') == std::string::npos ? "?" : "";
    _funcData->templates.push_back(_data.url);
    _funcData->suffix += _h ? "&h=true" : "&h=false";
    _funcData->suffix += "&language=" + _language;
}

void RequestUri::setData(UriData const& data) {
    _data = data;
    _updateUri();
}

void RequestUri::_updateUri() {
    auto spread = SpreadHosts(_data);
    _funcData->templates = std::move(spread.templates);
    _funcData->searchOffset = spread.searchOffset;
    _funcData->parameters.clear();
}

}  // namespace varmo::app::config::uri
