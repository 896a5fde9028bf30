#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {

// What a view's content manager knows of results it decoded, without
// holding any of them: the shared decodings by their decoded key, so that a
// later asker of one still shown gets it without a read, and the addresses
// that count as current (downloaded or refreshed since the memory cache was
// last cleared) with the results decoded from them, so that a stale copy of
// such an address is not refreshed again while something shows what it
// brought. Both forget an entry once nothing holds its results, and stay
// bounded however many there are. Render thread only.
class DecodedRegistry {
public:
    using ObjectPtr = std::shared_ptr<base::object::IObject>;

    // ---- shared decodings ----
    // The result some layer still holds for the key; null when none does.
    ObjectPtr held(std::string const& key);
    // Keeps (weakly) the result of a shared decoding under its key.
    void keep(std::string const& key, ObjectPtr const& result);

    // ---- current addresses ----
    // The address was just downloaded: as current as a refresh would make
    // it. `reading` says whether a request of an address is still being read
    // (its results are not noted yet), to keep such addresses when pruning.
    void markCurrent(std::string const& address, std::function<bool(std::string const&)> const& reading);
    // Whether a stale copy of the address may be refreshed now; if so, the
    // address counts as current from now on. False while something holds a
    // result decoded from it since it was last made current.
    bool startRefresh(std::string const& address, std::function<bool(std::string const&)> const& reading);
    // Notes a result decoded for a request from an address that counts as
    // current (not from a stale copy), so the note lives as long as
    // something holds that result.
    void noteCurrent(LoadingOption const& option, ObjectPtr const& result);
    // The address's next stale copy is refreshed.
    void forget(std::string const& address) { _current.erase(address); }
    std::size_t currentAddresses() const { return _current.size(); }

    // Forgets everything: what was decoded before is not for later askers.
    void clear();

private:
    void _pruneCurrent(std::function<bool(std::string const&)> const& reading);

    std::unordered_map<std::string, std::weak_ptr<base::object::IObject>> _decoded;
    std::size_t _decodedPruneAt = kPruneFloor;
    std::unordered_map<std::string, std::vector<std::weak_ptr<base::object::IObject>>> _current;
    std::size_t _currentPruneAt = kPruneFloor;
    // Entries whose results nobody holds go when the table has doubled
    // since the last pruning, and not before it holds this many.
    static constexpr std::size_t kPruneFloor = 64;
};

}  // namespace varmo::content
