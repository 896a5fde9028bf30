#include "varmo/geometry/label/PointLabel.h"

#include <algorithm>

#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/PointLabelStyleResult.h"
#include "varmo/geometry/label/badge/BadgeData.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

std::atomic<int> PointLabel::_AutoRank{0};

int PointLabel::_GetAutoRank() {
    return _AutoRank.fetch_add(1, std::memory_order_relaxed) + 1;
}

PointLabel::PointLabel(view::IRenderView const& view)
    : _icon(view, _screenPosition, _pixelOffset, _position3d, _scale, _viewScale, _competitionWeight),
      _text(view, _screenPosition, _pixelOffset, _scale, _viewScale),
      _renderView(&view) {
    _icon.getIconChunk().setLabel(this);
    _text.getTextChunk().setLabel(this);
}

// The screen tree holds the chunks of a placed label until the next
// placement, and a tap may come before it: a chunk must not lead back to a
// label that is gone.
PointLabel::~PointLabel() {
    _icon.getIconChunk().setLabel(nullptr);
    _text.getTextChunk().setLabel(nullptr);
}

void PointLabel::updateScreenPosition(physics::label::HeightParam const& param) {
    double const altitude = std::min(static_cast<double>(_height) * param.heightScale +
                                         static_cast<double>(_terrainHeight),
                                     param.maxHeight);
    _position3d = Vector3d(_position.x, _position.y, altitude);
    Vector3d const p = _renderView->project(_position3d);
    _screenPosition = Vector2(static_cast<float>(p.x + static_cast<double>(_pixelOffset.x * _scale)),
                              static_cast<float>(p.y + static_cast<double>(_pixelOffset.y * _scale)));
}

void PointLabel::updateTerrainHeight() {
    auto const& terrain = _renderView->getSceneManager()->getTerrain();
    if (terrain) {
        _terrainHeight = static_cast<float>(terrain->getHeightAt(_position.x, _position.y));
    }
}

void PointLabel::updateTerrainHeight(scene::terrain::TileKey const& tileKey) {
    auto const& terrain = _renderView->getSceneManager()->getTerrain();
    if (terrain) {
        _terrainHeight = static_cast<float>(terrain->getHeightAt(tileKey, _position.x, _position.y));
    }
}

void PointLabel::reset() {
    _entrance = true;
    _height = 0.0f;
    _terrainHeight = 0.0f;
    _icon.reset();
    _text.reset();
    _position = Vector2d(0.0, 0.0);
}

bool PointLabel::isInViewBound(Vector2 const& viewMin, Vector2 const& viewMax) const {
    return viewMin.x <= _screenPosition.x + _viewBoundMax.x && viewMax.x >= _screenPosition.x + _viewBoundMin.x &&
           viewMin.y <= _screenPosition.y + _viewBoundMax.y && viewMax.y >= _screenPosition.y + _viewBoundMin.y;
}

void PointLabel::skipEntrance() {
    if (auto* entrance = _icon.getTransition().entrance) {
        entrance->update(this, 1.0f);
    }
    if (auto* entrance = _text.getTransition().entrance) {
        entrance->update(this, 1.0f);
    }
}

void PointLabel::setEntrance(bool entrance) {
    if (entrance == _entrance) {
        return;
    }
    _entrance = entrance;
    if (entrance) {
        if (auto* transition = _icon.getTransition().entrance) {
            transition->initializeLabel(this, *this);
        }
        if (auto* transition = _text.getTransition().entrance) {
            transition->initializeLabel(this, *this);
        }
    }
}

void PointLabel::setData(physics::label::LabelData const& data) {
    _data = data;
    _icon.setDimmed(data.dimmed);
    _text.setDimmed(data.dimmed);
}

void PointLabel::updateViewScale() {
    int const viewportHeight = _renderView->getViewport().getRectangle().height;
    // An empty viewport has no lower or upper half.
    float const t = viewportHeight > 0 ? _screenPosition.y / static_cast<float>(viewportHeight) - 0.5f : 0.0f;
    double const tiltWeight = _renderView->getSceneManager()->getCamera()->getTiltWeight();
    _viewScale = static_cast<float>(static_cast<double>(t) * tiltWeight + 1.0) * _scale;
}

void PointLabel::bindStyleResult(PointLabelStyleResult const& result, EntranceTransition entrance) {
    auto const* device = _renderView->getGraphicsDevice();
    float const densityRatio = device != nullptr ? device->getInfo().densityRatio : 1.0f;
    _scale = result.scale * densityRatio;

    _icon.setImage(result.iconImage);
    _icon.setOrigin(result.anchor);
    _icon.setTransition(result.iconTransitions);
    _icon.setPadding(result.padding);

    _text.clearImages();
    if (!result.layouts.empty()) {
        _text.setLayouts(result.layouts);
        _text.setLayout(result.layouts.front());
        for (auto const& line : result.textLines) {
            _text.addImage(line.image, line.lineSpace);
        }
        _text.setPadding(result.padding);
    }
    _text.setTransition(result.textTransitions);

    if (entrance.icon && _icon.getTransition().entrance != nullptr) {
        _icon.getTransition().entrance->initializeLabel(this, *this);
    }
    if (entrance.text && _text.getTransition().entrance != nullptr) {
        _text.getTransition().entrance->initializeLabel(this, *this);
    }

    Vector2 iconSize(0.0f, 0.0f);
    if (auto const image = _icon.getImage()) {
        iconSize = Vector2(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    }
    Vector2 const origin = _icon.getOrigin();
    for (badge::BadgeData const& data : result.badges) {
        badge::BadgeData copy = data;
        // Given as a fraction of the icon image, like the anchor; the badge
        // wants pixels from the anchor.
        copy.offset = data.offset * iconSize - origin * iconSize;
        auto badge = factory::LabelFactory::CreateBadge(copy);
        badge->setImage(copy.image);
        _icon.addBadge(badge);
    }

    // The copy that plays the exit is made when the label first leaves: most
    // labels never do, and a copy per label doubled what each one weighs. A
    // copy still playing keeps itself alive in the policy that holds it.
    _transitionLabel.reset();

    _viewBoundMin = Vector2(-iconSize.x * origin.x, -iconSize.y * origin.y) * _scale;
    _viewBoundMax = Vector2(iconSize.x * (1.0f - origin.x), iconSize.y * (1.0f - origin.y)) * _scale;
}

std::shared_ptr<physics::label::ILabel> PointLabel::getTransitionLabel() {
    if (!_transitionLabel) {
        _transitionLabel = std::make_shared<PointLabel>(*_renderView);
        _transitionLabel->_data = _data;
    }
    PointLabel& copy = *_transitionLabel;
    copy._position = _position;
    copy._scale = _scale;
    copy._height = _height;
    copy._terrainHeight = _terrainHeight;
    copy._screenPosition = _screenPosition;
    copy._entrance = _entrance;
    copy._pixelOffset = _pixelOffset;
    copy._icon.copyFrom(_icon);
    copy._text.copyFrom(_text);
    return _transitionLabel;
}

TransformInfo PointLabel::_getTransform(std::string const& code) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t const end = code.find('_', start);
        pieces.push_back(code.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    TransformInfo info;
    static char const* const kTypes[] = {"S", "SR", "SRT", "ST", "R", "RT", "T"};
    for (std::uint32_t i = 0; i < 7; ++i) {
        if (pieces.front() == kTypes[i]) {
            info.type = static_cast<TransformType>(i + 1);
            break;
        }
    }
    if (pieces.size() == 2) {
        if (pieces[1] == "A") {
            info.orientation = OrientationMethod::FollowMap;
        } else if (pieces[1] == "H") {
            info.orientation = OrientationMethod::FollowMapUpright;
        }
    }
    return info;
}

}  // namespace varmo::geometry::label
