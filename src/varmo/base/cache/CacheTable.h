#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::cache {

// One memory-cache entry; the priority is the use number of its last store or hit.
class CacheItem : public object::ObjectBase<object::IObject> {
public:
    void setItem(std::shared_ptr<object::IObject> item) { item_ = std::move(item); }
    std::shared_ptr<object::IObject> const& getItem() const { return item_; }
    void setPriority(std::uint32_t priority) { priority_ = priority; }
    std::uint32_t getPriority() const { return priority_; }
    void setKey(std::string key) { key_ = std::move(key); }
    std::string const& getKey() const { return key_; }

private:
    std::shared_ptr<object::IObject> item_;
    std::uint32_t priority_ = 0;
    std::string key_;
};

// Bounded memory cache keyed by text. A hit only renews a use number; when
// the table fills up a fifth of it, least recently used first, goes at once,
// so no ordered structure is maintained on the hit path.
class CacheTable : public object::ObjectBase<object::IObject> {
public:
    explicit CacheTable(std::uint32_t capacity);
    ~CacheTable() override;

    void addItem(std::string const& key, std::shared_ptr<object::IObject> const& item);
    bool existItem(std::string const& key) const;
    // The object under `key`; an empty pointer for a key that is not held.
    std::shared_ptr<object::IObject> const& acquireItem(std::string const& key);
    // The object under `key` without renewing its use number: a look that
    // is no use of it. An empty pointer for a key that is not held.
    std::shared_ptr<object::IObject> const& peekItem(std::string const& key) const;
    // Puts `item` in place of what is held under `key`, keeping the entry's
    // use number; false (and nothing stored) for a key that is not held.
    bool replaceItem(std::string const& key, std::shared_ptr<object::IObject> const& item);
    void reset();

    std::size_t size() const { return items_.size(); }

private:
    void _evict();

    std::uint32_t useCounter_ = 0;
    std::vector<std::shared_ptr<CacheItem>> items_;
    std::map<std::string, std::shared_ptr<CacheItem>> table_;
    std::uint32_t capacity_;
    float evictionRatio_ = 0.2f;
};

}  // namespace varmo::base::cache
