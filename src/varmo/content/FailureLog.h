#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "varmo/content/LoadingOption.h"

namespace varmo::content {

// What a view's content manager says about requests that brought nothing
// usable. A layer whose every tile fails would otherwise write a line a tile:
// its tiles are told of once per layer, level and kind of failure, with the
// first address, and the ones not told of are counted and summed up when the
// manager has nothing left to load. A document (a request of no layer) is told
// of once per address and kind. Render thread only.
class FailureLog {
public:
    // The request's transfer failed: `kind` names the kind in few words
    // ("no connection", "HTTP status 404"), `detail` says what happened.
    // True the first time a layer's tiles fail so, at any level, unless the
    // server merely has no such tile: the host is to hear of it.
    bool transferFailed(LoadingOption const& option, std::string const& kind, std::string const& detail);
    // The request's reader refused a body that came from the network; the
    // body is not cached. The reader's reason, when it gave one, ends the
    // line. True as for transferFailed.
    bool bodyRefused(LoadingOption const& option, std::string const& reason = {});
    // One line per layer, level and kind for the failures not told of since
    // their first line or the last summary.
    void summarise();

private:
    void _note(LoadingOption const& option, std::string const& kind, std::string const& firstLine);
    bool _firstOfLayer(LoadingOption const& option, std::string const& kind);

    struct Untold {
        std::string layer;
        int level = 0;
        std::string kind;
        std::size_t count = 0;
    };
    // Layer, level and kind already told of; a layer's levels and kinds are
    // few, so this stays small however long the view lives.
    std::set<std::string> _told;
    // Layer and kind the host was told of.
    std::set<std::string> _toldHost;
    std::map<std::string, Untold> _untold;
    // Documents' addresses and kinds already told of, forgotten in one go
    // when they grow many.
    std::set<std::string> _toldDocuments;
};

}  // namespace varmo::content
