#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::cache {

// Strips tabs, line feeds and carriage returns (not spaces) from both ends.
std::string trim(std::string const& text);

// One database row of the disk cache, as eviction hands it around.
class DiskCacheEntity : public object::ObjectBase<object::IObject> {
public:
    // Header names in byte-wise order; values are never null.
    using ResponseHeaders = std::map<std::string, std::shared_ptr<std::string>>;

    DiskCacheEntity() = default;

    std::string const& getKey() const { return _key; }
    void setKey(std::string key) { _key = std::move(key); }
    std::string const& getDir() const { return _dir; }
    void setDir(std::string dir) { _dir = std::move(dir); }
    unsigned long getSize() const { return _size; }
    void setSize(unsigned long size) { _size = size; }
    DiskCacheType getType() const { return _type; }
    void setType(DiskCacheType type) { _type = type; }
    std::shared_ptr<container::ByteArray> getData() const { return _data; }
    void setData(std::shared_ptr<container::ByteArray> data) { _data = std::move(data); }
    long long getAtime() const { return _atime; }
    void setAtime(long long atime) { _atime = atime; }
    long long getCtime() const { return _ctime; }
    void setCtime(long long ctime) { _ctime = ctime; }

    std::shared_ptr<ResponseHeaders> getResponseHeaders() const { return _responseHeaders; }
    void setResponseHeaders(std::shared_ptr<ResponseHeaders> headers) { _responseHeaders = std::move(headers); }
    // Replaces the headers with those parsed from "Name: value\r\n" lines;
    // empty text keeps the current ones.
    void setResponseHeaders(std::string const& text);
    // "Name: value\r\n" for every pair with a non-empty name and value.
    std::shared_ptr<std::string> getResponseHeaderString() const;

    // A key and at least one byte of data.
    bool isValid() const;

private:
    std::string _key;
    std::string _dir;
    DiskCacheType _type = DiskCacheType::Normal;
    std::uint64_t _size = 0;
    std::shared_ptr<container::ByteArray> _data;
    std::shared_ptr<ResponseHeaders> _responseHeaders;
    long long _atime = 0;
    long long _ctime = 0;
};

// Entities in the order they were added.
class DiskCacheEntityList : public object::ObjectBase<object::IObject> {
public:
    using Entities = std::vector<std::shared_ptr<DiskCacheEntity>>;

    DiskCacheEntityList();
    ~DiskCacheEntityList() override;

    void addEntity(std::shared_ptr<DiskCacheEntity> entity) { _entities->push_back(std::move(entity)); }
    std::shared_ptr<Entities> const& getEntities() const { return _entities; }

private:
    std::shared_ptr<Entities> _entities;
};

}  // namespace varmo::base::cache
