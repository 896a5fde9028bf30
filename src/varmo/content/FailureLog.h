#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "varmo/content/LoadingOption.h"

namespace varmo::content {

// What a view's content manager says about requests that brought nothing
// usable. A layer whose every tile fails would otherwise write a line a tile:
// its tiles are told of once per layer, level and kind of failure in a spell,
// with the first address, and the ones not told of are counted and summed up
// once per layer and kind in the spell, when the manager has nothing left to
// load. A spell of a layer ends when one of its tiles loads from the network:
// the next failure is told of again, in the log and to the host. A document
// (a request of no layer) is told of once per address and kind. Render thread
// only.
class FailureLog {
public:
    // The request's transfer failed: `kind` names the kind in few words
    // ("no connection", "HTTP status 404"), `detail` says what happened.
    // True the first time a layer's tiles fail so, at any level, unless the
    // server merely has no such tile: the host is to hear of it.
    bool transferFailed(LoadingOption const& option, std::string const& kind, std::string const& detail);
    // The request got no body: told of as its transfer's failure on record
    // says. What the host is to hear when it is to hear of it; nothing when
    // no failure is on record (the transfer was cancelled, or refused by the
    // downloader, which says so itself).
    std::optional<std::string> transferFailed(LoadingOption const& option);
    // The request's reader refused a body that came from the network; the
    // body is not cached. The reader's reason, when it gave one, ends the
    // line. True as for transferFailed.
    bool bodyRefused(LoadingOption const& option, std::string const& reason = {});
    // A request of the option's layer brought a body from the network that
    // its reader took: the layer's failure spell, if any, is over.
    void loaded(LoadingOption const& option);
    // One line per layer, level and kind for the failures not told of since
    // their first line, unless that layer and kind was summed up in this
    // spell already.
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
    // By layer, in its spell: the levels and kinds already told of (a
    // layer's levels and kinds are few, so this stays small however long the
    // view lives), the kinds the host was told of and the kinds summed up.
    struct Spell {
        std::set<std::string> told;
        std::set<std::string> toldHost;
        std::set<std::string> summarised;
    };
    std::map<std::string, Spell> _spells;
    std::map<std::string, Untold> _untold;
    // Documents' addresses and kinds already told of, forgotten in one go
    // when they grow many.
    std::set<std::string> _toldDocuments;
};

}  // namespace varmo::content
