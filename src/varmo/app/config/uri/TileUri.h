#pragma once

#include <memory>
#include <string>

#include "varmo/app/config/uri/UriData.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::app::config::uri {

// A layer's tile address. Tile systems hold the function data by shared
// pointer, so every update changes that one record in place.
class ITileUri : public base::object::IObject {
public:
    virtual std::shared_ptr<scene::terrain::TileUriFuncData> getTileUriFuncData() const = 0;
    virtual UriData const& getData() const = 0;
    // Copies the address and rebuilds the function data from it.
    virtual void setData(UriData const& data) = 0;

protected:
    virtual void _updateUri() = 0;
};

class TileUriBase : public base::object::ObjectBase<ITileUri> {
public:
    std::shared_ptr<scene::terrain::TileUriFuncData> getTileUriFuncData() const override { return _funcData; }
    UriData const& getData() const override { return _data; }
    void setData(UriData const& data) override;

protected:
    UriData _data;
    std::shared_ptr<scene::terrain::TileUriFuncData> const _funcData =
        std::make_shared<scene::terrain::TileUriFuncData>();
};

// Tiles spread over the hosts the address names; no suffix.
class TileUri : public TileUriBase {
public:
    explicit TileUri(view::IRenderView& view) : _view(view) {}

protected:
    void _updateUri() override;

private:
    [[maybe_unused]] view::IRenderView& _view;
};

// Label tiles carry their options in the query: one template, and a suffix
// with the h flag and the language.
class LabelTileUri : public TileUriBase {
public:
    explicit LabelTileUri(view::IRenderView& view) : _view(view) {}

    // Rebuilds the suffix; the address keeps its one template.
    void setLanguage(std::string const& language);
    std::string const& getLanguage() const { return _language; }

protected:
    void _updateUri() override;

private:
    [[maybe_unused]] view::IRenderView& _view;
    std::string _language = "ko";
    bool _h = false;
};

// A panorama request's address, spread over its hosts like a tile address.
class RequestUri : public base::object::ObjectBase<base::object::IObject> {
public:
    UriData const& getData() const { return _data; }
    void setData(UriData const& data);
    std::shared_ptr<RequestUriFuncData> getRequestUriFuncData() const { return _funcData; }

private:
    void _updateUri();

    UriData _data;
    std::shared_ptr<RequestUriFuncData> const _funcData = std::make_shared<RequestUriFuncData>();
};

}  // namespace varmo::app::config::uri
