#include "varmo/scene/terrain/TileSystemBase.h"

#include <cstddef>
#include <cstdint>

namespace varmo::scene::terrain {

const TileSystemBase::NodePtr TileSystemBase::_NullNode;

std::shared_ptr<TileUriFunc> TileSystemBase::getTileUriFunc(std::shared_ptr<TileUriFuncData> const&) const {
    return std::make_shared<TileUriFunc>([](TileKey const&, std::string const&) { return base::io::Uri(); });
}

std::string TileSystemBase::toString(TileKey const& key) const {
    return std::to_string(GetLevel(key)) + ", " + std::to_string(GetRow(key)) + ", " +
           std::to_string(GetColumn(key));
}

void TileSystemBase::_initializeEvents() {
    for (std::size_t i = 0; i < _events.size(); ++i) {
        _events[i].sender = this;
        _events[i].type = static_cast<std::uint32_t>(i);
    }
}

}  // namespace varmo::scene::terrain
