/*
 * Keeps one map label's place on screen and feeds its icon and text. bindStyleResult fills both
 * parts from a resolved style; updateScreenPosition then projects the map position, and
 * updateViewScale turns the resulting screen y into a tilt-dependent scale. Both write into
 * _anchor, which the two parts read by reference, so they have to run in that order before the
 * parts measure themselves. getTransitionLabel keeps a second label that takes over copied state
 * to play the exit.
 */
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

// fetch_add returns the value before the increment, so the first rank handed out is 1. Relaxed
// order is enough because the ranks only have to differ; no other data is published through the
// counter.
int PointLabel::_GetAutoRank() {
    return _AutoRank.fetch_add(1, std::memory_order_relaxed) + 1;
}

// _anchor has to stay declared before _icon and _text: members are built in declaration order, and
// the text's constructor already reads the view through the anchor. Only the address of the view
// is kept, so it must outlive the label.
PointLabel::PointLabel(view::IRenderView const& view) : _anchor{&view}, _icon(_anchor), _text(_anchor) {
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
    // The cap applies to the sum, terrain included: a height of 10 at heightScale 2 over terrain
    // at 100 gives 120, and a maxHeight of 110 cuts it to 110.
    double const altitude = std::min(static_cast<double>(_height) * param.heightScale +
                                         static_cast<double>(_terrainHeight),
                                     param.maxHeight);
    _anchor.position3d = Vector3d(_position.x, _position.y, altitude);
    Vector3d const p = _anchor.view->project(_anchor.position3d);
    // The pixel offset is added after projection and grows with the style scale, not with
    // viewScale, which is itself derived from this position.
    _anchor.screenPosition =
        Vector2(static_cast<float>(p.x + static_cast<double>(_anchor.pixelOffset.x * _anchor.scale)),
                static_cast<float>(p.y + static_cast<double>(_anchor.pixelOffset.y * _anchor.scale)));
}

void PointLabel::updateTerrainHeight() {
    auto const& terrain = _anchor.view->getSceneManager()->getTerrain();
    // Without a terrain the last known height stays. A new height shows on screen only after the
    // next updateScreenPosition.
    if (terrain) {
        _terrainHeight = static_cast<float>(terrain->getHeightAt(_position.x, _position.y));
    }
}

void PointLabel::updateTerrainHeight(scene::terrain::TileKey const& tileKey) {
    auto const& terrain = _anchor.view->getSceneManager()->getTerrain();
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

// Overlap of two rectangles, with touching edges counted as inside. The label's rectangle covers
// the icon only; without an icon image it shrinks to the screen position itself.
bool PointLabel::isInViewBound(Vector2 const& viewMin, Vector2 const& viewMax) const {
    return viewMin.x <= _anchor.screenPosition.x + _viewBoundMax.x &&
           viewMax.x >= _anchor.screenPosition.x + _viewBoundMin.x &&
           viewMin.y <= _anchor.screenPosition.y + _viewBoundMax.y &&
           viewMax.y >= _anchor.screenPosition.y + _viewBoundMin.y;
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
    // Only a change does anything. A fresh label already has _entrance true, so setting true again
    // does not restart its transitions; bindStyleResult starts them through its own flags.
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
    // The parts hold their own dimmed flag, which they use when writing vertices, so it has to be
    // passed on with each new data record.
    _icon.setDimmed(data.dimmed);
    _text.setDimmed(data.dimmed);
}

void PointLabel::updateViewScale() {
    int const viewportHeight = _anchor.view->getViewport().getRectangle().height;
    // An empty viewport has no lower or upper half.
    float const t =
        viewportHeight > 0 ? _anchor.screenPosition.y / static_cast<float>(viewportHeight) - 0.5f : 0.0f;
    double const tiltWeight = _anchor.view->getSceneManager()->getCamera()->getTiltWeight();
    _anchor.viewScale = static_cast<float>(static_cast<double>(t) * tiltWeight + 1.0) * _anchor.scale;
}

void PointLabel::bindStyleResult(PointLabelStyleResult const& result, EntranceTransition entrance) {
    auto const* device = _anchor.view->getGraphicsDevice();
    float const densityRatio = device != nullptr ? device->getInfo().densityRatio : 1.0f;
    _anchor.scale = result.scale * densityRatio;

    _icon.setImage(result.iconImage);
    _icon.setOrigin(result.anchor);
    _icon.setTransition(result.iconTransitions);
    _icon.setPadding(result.padding);

    // addImage accumulates size, so the lines of an earlier style must go first. With no layouts
    // the text then stays empty, even if the result carries text lines.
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

    // Runs after images and transitions are set, since the entrance comes from the transition just
    // bound.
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
    // For a 40 x 20 icon with origin (0.5, 0.5), a badge offset of (1, 0) becomes (40, 0) - (20,
    // 10) = (20, -10), the icon's top right corner as seen from the anchor.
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

    // Distances from the screen position to the icon's edges, in scaled pixels: a 40 x 20 image
    // with a centred origin at scale 2 spans (-40, -20) to (40, 20). They are not recomputed by
    // setScale.
    _viewBoundMin = Vector2(-iconSize.x * origin.x, -iconSize.y * origin.y) * _anchor.scale;
    _viewBoundMax = Vector2(iconSize.x * (1.0f - origin.x), iconSize.y * (1.0f - origin.y)) * _anchor.scale;
}

std::shared_ptr<physics::label::ILabel> PointLabel::getTransitionLabel() {
    // The data record is copied only when the copy is made; the fields below are refreshed on each
    // call. The same object is returned until a new style is bound, so a holder of an earlier
    // result sees its state change.
    if (!_transitionLabel) {
        _transitionLabel = std::make_shared<PointLabel>(*_anchor.view);
        _transitionLabel->_data = _data;
    }
    PointLabel& copy = *_transitionLabel;
    copy._position = _position;
    copy._anchor.scale = _anchor.scale;
    copy._height = _height;
    copy._terrainHeight = _terrainHeight;
    copy._anchor.screenPosition = _anchor.screenPosition;
    copy._entrance = _entrance;
    copy._anchor.pixelOffset = _anchor.pixelOffset;
    copy._icon.copyFrom(_icon);
    copy._text.copyFrom(_text);
    return _transitionLabel;
}

TransformInfo PointLabel::_getTransform(std::string const& code) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The last piece is pushed before the loop ends, so pieces is never empty, even for an empty
    // code, and front() below is valid.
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
            // kTypes must follow the order of TransformType from value 1 on: "SRT" at index 2
            // becomes 3. An unknown type keeps the default of TransformInfo.
            info.type = static_cast<TransformType>(i + 1);
            break;
        }
    }
    // "SRT_A" splits into two pieces and follows the map. A code with more than one underscore,
    // such as "S_A_H", keeps the default orientation.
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
