/*
 * Prepares address templates: MakeUriData settles the scheme and notes where the first placeholder
 * starts, and SpreadHosts turns the result into one template per host. The offset must stay in
 * step with the text through both.
 */
#include "varmo/app/config/uri/UriData.h"

#include "varmo/common/StringUtils.h"

namespace varmo::app::config::uri {

namespace {

constexpr const char* kHostMarker = "|4|";
constexpr std::size_t kHostMarkerLength = 3;
constexpr int kHostCount = 4;

}  // namespace

UriData UriData::MakeUriData(std::string const& url) {
    UriData data;
    data.url = url;
    if (data.url.find("https://") == std::string::npos) {
        common::StringUtils::ReplaceAll(&data.url, "http://", "https://");
    }
    auto const bracket = data.url.find('[');
    data.searchOffset = bracket == std::string::npos ? -1 : static_cast<std::int32_t>(bracket);
    return data;
}

SpreadTemplates SpreadHosts(UriData const& data) {
    SpreadTemplates spread;
    spread.searchOffset = data.searchOffset;
    auto const marker = data.url.find(kHostMarker);
    if (marker == std::string::npos) {
        spread.templates.push_back(data.url);
        return spread;
    }
    spread.templates.reserve(kHostCount);
    for (int host = 1; host <= kHostCount; ++host) {
        spread.templates.push_back(data.url.substr(0, marker) + std::to_string(host) +
                                   data.url.substr(marker + kHostMarkerLength));
    }
    if (data.searchOffset >= 0 && marker < static_cast<std::size_t>(data.searchOffset)) {
        spread.searchOffset -= static_cast<std::int32_t>(kHostMarkerLength - 1);
    }
    return spread;
}

}  // namespace varmo::app::config::uri
