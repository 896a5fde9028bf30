#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace varmo::app::config::uri {

// An address template as a layer entry or a panorama document gives it, and
// where its first placeholder starts.
struct UriData {
    std::string url;
    // Index of the first "[" of the url, -1 when it has none.
    std::int32_t searchOffset = 0;

    // Plain addresses are fetched over the secure scheme: unless "https://"
    // occurs somewhere in the url, every "http://" becomes "https://". The
    // search offset is taken after that.
    static UriData MakeUriData(std::string const& url);
};

// What a panorama request builds its addresses from.
struct RequestUriFuncData {
    // One template per host.
    std::vector<std::string> templates;
    std::int32_t searchOffset = 0;
    // The panorama request functions' own; emptied whenever the templates are
    // rebuilt.
    std::unordered_map<std::string, std::string> parameters;
};

// The templates an address stands for, with the search offset that fits them.
struct SpreadTemplates {
    std::vector<std::string> templates;
    std::int32_t searchOffset = 0;
};

// Four templates, with hosts 1 to 4, when the url holds the marker "|4|"
// (only its first occurrence is replaced), else the url alone. The marker
// sits in the host, before the placeholders, and each template is two
// characters shorter there: the search offset moves back with it, or the
// first placeholder would lie before it and never be filled.
SpreadTemplates SpreadHosts(UriData const& data);

}  // namespace varmo::app::config::uri
