/*
 * Keeps objects by key in two structures: table_ finds an entry, and items_ is the list that
 * eviction sorts and trims. Both share the same CacheItem, so a new priority set through the table
 * is what _evict later compares.
 */
#include "varmo/base/cache/CacheTable.h"

#include <algorithm>

namespace varmo::base::cache {

CacheTable::CacheTable(std::uint32_t capacity) : capacity_(capacity) {}

CacheTable::~CacheTable() { reset(); }

void CacheTable::addItem(std::string const& key, std::shared_ptr<object::IObject> const& item) {
    auto entry = std::make_shared<CacheItem>();
    entry->setPriority(++useCounter_);
    entry->setItem(item);
    entry->setKey(key);
    table_.emplace(key, entry);  // an entry already held for the key is kept
    items_.push_back(std::move(entry));
    // Checked after the insert, so the table evicts on reaching its capacity and not one item
    // later.
    if (items_.size() == capacity_) {
        _evict();
    }
}

bool CacheTable::existItem(std::string const& key) const { return table_.count(key) != 0; }

std::shared_ptr<object::IObject> const& CacheTable::acquireItem(std::string const& key) {
    // The result is a reference, so a miss needs an empty pointer that outlives the call.
    static std::shared_ptr<object::IObject> const kNone;
    auto it = table_.find(key);
    if (it == table_.end()) {
        return kNone;
    }
    it->second->setPriority(++useCounter_);
    return it->second->getItem();
}

std::shared_ptr<object::IObject> const& CacheTable::peekItem(std::string const& key) const {
    static std::shared_ptr<object::IObject> const kNone;
    auto const it = table_.find(key);
    return it == table_.end() ? kNone : it->second->getItem();
}

bool CacheTable::replaceItem(std::string const& key, std::shared_ptr<object::IObject> const& item) {
    auto it = table_.find(key);
    if (it == table_.end()) {
        return false;
    }
    it->second->setItem(item);
    return true;
}

void CacheTable::reset() {
    while (!items_.empty()) {
        table_.erase(items_.back()->getKey());
        items_.pop_back();
    }
    table_.clear();
}

void CacheTable::_evict() {
    // Highest use number first, which leaves the least recently used at the back for pop_back.
    std::sort(items_.begin(), items_.end(),
              [](auto const& a, auto const& b) { return a->getPriority() > b->getPriority(); });
    // Capacity 100 gives 20 evictions; capacity 7 gives 1.4, cut to 1. At least one entry goes.
    auto n = static_cast<std::size_t>(static_cast<float>(capacity_) * evictionRatio_);
    if (n < 2) {
        n = 1;
    }
    for (; n > 0 && !items_.empty(); --n) {
        table_.erase(items_.back()->getKey());
        items_.pop_back();
    }
}

}  // namespace varmo::base::cache
