/*
 * Turns failed tile and document requests into a few warnings and tells the caller which failures
 * to pass on to the host. The reporting calls build a line and a kind, and _note either logs the
 * line or, for a repeat in a layer, counts it. Later summarise writes the counts out, while loaded
 * wipes a layer's history, missing tiles apart, so that its next failure is logged anew. The
 * kind's text is the key that links these steps and must be the same in all of them.
 */
#include "varmo/content/FailureLog.h"

#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/common/Log.h"

namespace varmo::content {

namespace {

// Documents are few; a view asking for more distinct failing ones than this
// hears of them again.
constexpr std::size_t kToldDocuments = 256;

}  // namespace

bool FailureLog::transferFailed(LoadingOption const& option, std::string const& kind,
                                std::string const& detail) {
    std::string const& address = option.uri.getUri();
    int const level = std::get<0>(option.tileKey);
    std::string line;
    if (!option.ofLayer()) {
        line = kind == "HTTP status 404" ? "the server has no document at " + address + " (HTTP status 404)"
                                         : "document " + address + " failed: " + detail;
    } else if (kind == "HTTP status 404") {
        line = "layer " + option.group + ", level " + std::to_string(level) + ": the server has no tile at " +
               address +
               " (HTTP status 404); further missing tiles of this layer and level are counted, not " +
               "logged";
    } else {
        line = "layer " + option.group + ", level " + std::to_string(level) + ": tile " + address +
               " failed: " + detail + "; further tiles of this layer and level failing so (" + kind +
               ") are counted, not logged";
    }
    _note(option, kind, line);
    // The 404 test comes first, so that kind never enters toldHost; loaded can therefore clear the
    // set whole.
    return kind != "HTTP status 404" && _firstOfLayer(option, kind);
}

std::optional<std::string> FailureLog::transferFailed(LoadingOption const& option) {
    auto const failure = base::io::net::TransferFailures::find(option.uri.getUri());
    if (!failure) {
        return std::nullopt;
    }
    using base::io::net::TransferFailureKind;
    std::string kind;
    switch (failure->kind) {
        case TransferFailureKind::Network:
            kind = "no connection";
            break;
        case TransferFailureKind::Tls:
            kind = "TLS";
            break;
        case TransferFailureKind::Timeout:
            kind = "time-out";
            break;
        case TransferFailureKind::HttpStatus:
            // The status is part of the kind, so 500 and 503 are told and counted separately, and
            // 404 yields the exact text the other overload tests for.
            kind = "HTTP status " + std::to_string(failure->httpStatus);
            break;
        case TransferFailureKind::BodyTooLarge:
            kind = "body over its size cap";
            break;
    }
    std::string detail = base::io::net::describe(*failure);
    if (!transferFailed(option, kind, detail)) {
        return std::nullopt;
    }
    return detail;
}

// The reason is left out of the kind: tiles of one level refused for different reasons count as
// one kind, and only the first one's reason is logged in a spell.
bool FailureLog::bodyRefused(LoadingOption const& option, std::string const& reason) {
    std::string const& address = option.uri.getUri();
    std::string const body = "its reader (" + option.contentType.getName() +
                             ") refused the body from the network, not cached" +
                             (reason.empty() ? std::string() : ": " + reason);
    std::string line;
    if (!option.ofLayer()) {
        line = "document " + address + " failed: " + body;
    } else {
        line = "layer " + option.group + ", level " + std::to_string(std::get<0>(option.tileKey)) +
               ": tile " + address + " failed: " + body +
               "; further tiles of this layer and level failing so (unreadable body) are counted, not logged";
    }
    _note(option, "unreadable body", line);
    return _firstOfLayer(option, "unreadable body");
}

// The level is not part of the key: after a time-out at level 11, one at level 12 gets its own log
// line but returns false here. The ofLayer test comes first so that a document creates no spell.
bool FailureLog::_firstOfLayer(LoadingOption const& option, std::string const& kind) {
    return option.ofLayer() && _spells[option.group].toldHost.insert(kind).second;
}

void FailureLog::loaded(LoadingOption const& option) {
    if (!option.ofLayer()) {
        return;
    }
    auto const spell = _spells.find(option.group);
    if (spell == _spells.end()) {
        return;
    }
    // What the spell counted beyond its summary is not told: its first line
    // and summary said it. Missing tiles are no spell: a layer whose server
    // has some tiles and not others would be told of a 404 at each.
    std::erase_if(_untold, [&](auto const& entry) {
        return entry.second.layer == option.group && entry.second.kind != "HTTP status 404";
    });
    // Entries are level, newline, kind, hence the newline in the suffix: level 12 with "HTTP
    // status 404" stays, level 12 with "time-out" goes.
    std::erase_if(spell->second.told, [](std::string const& key) { return !key.ends_with("\nHTTP status 404"); });
    std::erase_if(spell->second.summarised, [](std::string const& kind) { return kind != "HTTP status 404"; });
    spell->second.toldHost.clear();
    // toldHost is empty by now, so a spell with no missing tiles on record holds nothing and can
    // go.
    if (spell->second.told.empty() && spell->second.summarised.empty()) {
        _spells.erase(spell);
    }
}

void FailureLog::_note(LoadingOption const& option, std::string const& kind, std::string const& firstLine) {
    if (!option.ofLayer()) {
        // Emptied before the insert, so the set holds at most 256 entries.
        if (_toldDocuments.size() >= kToldDocuments) {
            _toldDocuments.clear();
        }
        if (_toldDocuments.insert(kind + "\n" + option.uri.getUri()).second) {
            common::log2Warn(common::kTagCore, "%s", firstLine.c_str());
        }
        return;
    }
    int const level = std::get<0>(option.tileKey);
    std::string key = option.group + "\n" + std::to_string(level) + "\n" + kind;
    if (_spells[option.group].told.insert(std::to_string(level) + "\n" + kind).second) {
        common::log2Warn(common::kTagCore, "%s", firstLine.c_str());
        return;
    }
    Untold& untold = _untold[std::move(key)];
    // A count of 0 marks an entry the lookup just created; its fields are filled in so that
    // summarise need not split the key. Five time-outs at one level log the first and leave a
    // count of 4.
    if (untold.count == 0) {
        untold = {option.group, level, kind, 0};
    }
    ++untold.count;
}

void FailureLog::summarise() {
    // Several levels of one layer and kind are summed up together, once.
    std::set<std::pair<std::string, std::string>> summed;
    for (auto it = _untold.begin(); it != _untold.end();) {
        auto const& untold = it->second;
        auto& summarised = _spells[untold.layer].summarised;
        // `summed` covers this call, `summarised` the whole spell. With time-outs counted at
        // levels 11 and 12, level 11 enters both sets, so level 12 still gets its line; in a later
        // call of the same spell `summed` starts empty and new counts are skipped.
        if (summarised.count(untold.kind) != 0 && summed.count({untold.layer, untold.kind}) == 0) {
            // Summed up in this spell already: counted on, not told.
            ++it;
            continue;
        }
        summarised.insert(untold.kind);
        summed.insert({untold.layer, untold.kind});
        common::log2Warn(common::kTagCore,
                         "layer %s, level %d: %zu more tile%s failed (%s), not logged one by one",
                         untold.layer.c_str(), untold.level, untold.count, untold.count == 1 ? "" : "s",
                         untold.kind.c_str());
        it = _untold.erase(it);
    }
}

}  // namespace varmo::content
