#include "varmo/content/DecodedRegistry.h"

#include <algorithm>

#include "varmo/base/io/net/DownloaderInfo.h"

namespace varmo::content {

namespace {

template <class Held>
bool anyHeld(Held const& results) {
    return std::any_of(results.begin(), results.end(), [](auto const& held) { return !held.expired(); });
}

}  // namespace

DecodedRegistry::ObjectPtr DecodedRegistry::held(std::string const& key) {
    auto const found = _decoded.find(key);
    if (found == _decoded.end()) {
        return nullptr;
    }
    ObjectPtr held = found->second.lock();
    if (!held) {
        _decoded.erase(found);
    }
    return held;
}

void DecodedRegistry::keep(std::string const& key, ObjectPtr const& result) {
    _decoded[key] = result;
    if (_decoded.size() >= _decodedPruneAt) {
        std::erase_if(_decoded, [](auto const& entry) { return entry.second.expired(); });
        _decodedPruneAt = std::max(kPruneFloor, 2 * _decoded.size());
    }
}

void DecodedRegistry::markCurrent(std::string const& address,
                                  std::function<bool(std::string const&)> const& reading) {
    _current.try_emplace(address);
    _pruneCurrent(reading);
}

bool DecodedRegistry::startRefresh(std::string const& address,
                                   std::function<bool(std::string const&)> const& reading) {
    // Current enough while something holds what was decoded from it: many
    // layers naming one address would otherwise each ask again, one after
    // the other, as they come to it. Once nothing does, the address is
    // refreshed again however few the view notes.
    auto const [current, added] = _current.try_emplace(address);
    if (!added && anyHeld(current->second)) {
        return false;
    }
    current->second.clear();
    _pruneCurrent(reading);
    return true;
}

void DecodedRegistry::noteCurrent(LoadingOption const& option, ObjectPtr const& result) {
    // A stale copy is not current: what it was decoded into keeps nobody
    // from the refresh.
    if (!result || (option.downloaderInfo && option.downloaderInfo->code == 11)) {
        return;
    }
    auto const found = _current.find(option.uri.getUri());
    if (found == _current.end()) {
        return;
    }
    auto& results = found->second;
    std::erase_if(results, [](auto const& held) { return held.expired(); });
    if (std::none_of(results.begin(), results.end(), [&](auto const& held) { return held.lock() == result; })) {
        results.push_back(result);
    }
}

void DecodedRegistry::_pruneCurrent(std::function<bool(std::string const&)> const& reading) {
    if (_current.size() < _currentPruneAt) {
        return;
    }
    std::erase_if(_current, [&](auto const& entry) { return !anyHeld(entry.second) && !reading(entry.first); });
    _currentPruneAt = std::max(kPruneFloor, 2 * _current.size());
}

void DecodedRegistry::clear() {
    _decoded.clear();
    _current.clear();
}

}  // namespace varmo::content
