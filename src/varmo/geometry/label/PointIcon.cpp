/*
 * Holds one label's icon from measuring to quad. Setters store the image, origin and badges;
 * makeBound turns them into the drawn box around the anchor's screen position, and
 * makeCompetitionBound builds two margin boxes from the result, so it has to run second. draw
 * copies the pixels into a page and fillVertices writes one textured quad for the same cell, so
 * both need the same position. A sprite quad reuses the drawn box in screen pixels, while a decal
 * quad is laid out in map space and projected corner by corner. The anchor is only read here, and
 * position and scale come from it.
 */
#include "varmo/geometry/label/PointIcon.h"

#include <algorithm>
#include <cmath>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

namespace {

using Box = physics::chunk::PointLabelChunkBase::Box;
using QuaternionD = math::algebra::QuaternionT<double, double>;
using Vector3D = math::algebra::Vector3T<double, double>;

// Widens the camera and transform rotations so that the decal's map-space arithmetic stays in
// double until the corners are projected.
QuaternionD toDouble(math::algebra::QuaternionT<float, float> const& q) {
    return {static_cast<double>(q.x), static_cast<double>(q.y), static_cast<double>(q.z), static_cast<double>(q.w)};
}

}  // namespace

// The anchor's view must be set before the icon is built: it defaults to null and is dereferenced
// here to reach the camera.
PointIcon::PointIcon(PointAnchor const& anchor)
    : _transform(*anchor.view->getSceneManager()->getCamera()),
      _anchor(anchor),
      _chunkHandle(std::make_shared<physics::chunk::PointLabelIconChunk>()) {}

// The unchecked cast holds because the constructor fills the handle with a PointLabelIconChunk; a
// handle to another type would break it.
physics::chunk::PointLabelIconChunk& PointIcon::getIconChunk() const {
    return static_cast<physics::chunk::PointLabelIconChunk&>(*_chunkHandle);
}

PointIcon::~PointIcon() = default;

void PointIcon::setPadding(float padding) {
    getIconChunk().setPadding(padding);
}

// Without an image the size is zero, so the box code needs no null check of its own.
PointIcon::Vector2 PointIcon::_imageSize() const {
    if (!_image) {
        return {0.0f, 0.0f};
    }
    return {static_cast<float>(_image->getWidth()), static_cast<float>(_image->getHeight())};
}

// The origin is a fraction of the image: a 32 x 48 image with origin (0.5, 1) gets its centre at
// pixel (16, 48). Both setters call this, so their order doesn't matter. With no image the
// previous centre stays.
void PointIcon::_updateCenter() {
    if (_image) {
        Vector2 const size = _imageSize();
        _center = Vector2(size.x * _origin.x, size.y * _origin.y);
    }
}

void PointIcon::setImage(std::shared_ptr<image::ImageData> const& image) {
    _image = image;
    _updateCenter();
}

void PointIcon::setOrigin(Vector2 const& origin) {
    _origin = origin;
    _updateCenter();
}

// The flag and the fill function must change together, as fillVertices looks only at the function
// pointer.
void PointIcon::setDecal(bool decal) {
    _decal = decal;
    _currentFill = decal ? &PointIcon::_doDecalfillVertices : &PointIcon::_doSpritefillVertices;
}

// Origin, centre, dimmed flag and decal mode are not touched here and carry over to the next use.
void PointIcon::reset() {
    clearBadge();
    _image.reset();
    _alpha = 1.0f;
    _transform.reset();
    getIconChunk().reset();
}

// Badges are shared with the other icon, not cloned. The chunk and the drawn box are not copied,
// so makeBound has to run before this icon's sprite quad is filled.
void PointIcon::copyFrom(PointIcon const& other) {
    _alpha = other._alpha;
    _origin = other._origin;
    _center = other._center;
    _dimmed = other._dimmed;
    _image = other._image;
    _decorations = other._decorations;
    _transform.copyFrom(other._transform);
    _transition = other._transition;
    // Goes through the setter so that the fill function follows the copied flag.
    setDecal(other._decal);
}

// Example: a 40 x 20 image with measured centre (20, 20), view scale 2 and the anchor at (100,
// 100) gives lo (40, 40) and hi (40, 0), hence a box from (60, 60) to (140, 100).
void PointIcon::makeBound() {
    Vector2 const size = _imageSize();
    Vector2 const center = _measuredCenter();
    Vector2 const lo = center * _anchor.viewScale;
    Vector2 const hi((size.x - center.x) * _anchor.viewScale, (size.y - center.y) * _anchor.viewScale);
    _drawnBox = Box(_anchor.screenPosition - lo, _anchor.screenPosition + hi);
    getIconChunk().setLabelBound(_drawnBox);
    for (auto const& decoration : _decorations) {
        decoration->makeBound(_anchor.screenPosition, _anchor.viewScale);
    }
}

void PointIcon::makeCompetitionBound(float factor) {
    Vector2 const size = _imageSize();
    Vector2 const center = _measuredCenter();
    float const s = _anchor.scale;
    // Padding is in unscaled image pixels, so it grows with the label.
    float const p = getIconChunk().getPadding() * s;
    Vector2 const lo = center * s + p;
    Vector2 const hi = Vector2((size.x - center.x) * s, (size.y - center.y) * s) + p;
    // Both boxes hold the drawn icon: the padding, the tilt factor and the
    // weight of a label already shown only move the margin round it. A
    // weighted box inside the drawn one let a shown icon slide under a
    // text placed before it.
    Box const& drawn = getIconChunk().getLabelBound().getBound();
    Box competition(_anchor.screenPosition - lo * factor, _anchor.screenPosition + hi * factor);
    competition.expand(drawn);
    getIconChunk().setCompetitionBound(competition);
    float const weighted = factor * _anchor.competitionWeight;
    Box weightedBox(_anchor.screenPosition - lo * weighted, _anchor.screenPosition + hi * weighted);
    weightedBox.expand(drawn);
    getIconChunk().setWeightedBound(weightedBox);
}

// Copies plain pixels only. Alpha and dimming travel in the vertex colour, so changing them needs
// no redraw of the page.
void PointIcon::draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const {
    if (page != nullptr && _image) {
        page->fillBitmap(*_image, at);
    }
}

int PointIcon::fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                            Vector2 const& texelScale) const {
    return (this->*_currentFill)(out, at, texelScale);
}

// Positions are the caller's; texture coordinates with half-texel insets and
// the colour bytes are the same for sprite and decal.
LabelQuad PointIcon::_texturedQuad(base::toolkit::PointT<int> const& at, Vector2 const& texelScale) const {
    Vector2 const size = _imageSize();
    float const x = static_cast<float>(at.x);
    float const y = static_cast<float>(at.y);
    // The half-texel inset puts the quad's edges on texel centres, which keeps filtering from
    // blending in neighbouring cells. A 16 pixel wide icon at x = 32 on a 1024 wide page spans
    // 32.5/1024 to 47.5/1024.
    Vector2 const uvMin((x + 0.5f) * texelScale.x, (y + 0.5f) * texelScale.y);
    Vector2 const uvMax((x + size.x - 0.5f) * texelScale.x, (y + size.y - 0.5f) * texelScale.y);
    // Alpha is truncated, so 0.5 becomes 127; it has to lie within 0 to 1 to fit the byte.
    std::array<std::uint8_t, 4> const color{static_cast<std::uint8_t>(_dimmed ? 1 : 0), 255, 255,
                                            static_cast<std::uint8_t>(static_cast<int>(_alpha * 255.0f))};
    LabelQuad quad{};
    quad[0].texCoord = Vector2(uvMin.x, uvMax.y);
    quad[1].texCoord = uvMin;
    quad[2].texCoord = Vector2(uvMax.x, uvMin.y);
    quad[3].texCoord = uvMax;
    for (auto& vertex : quad) {
        vertex.color = color;
    }
    return quad;
}

int PointIcon::_doSpritefillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                                     Vector2 const& texelScale) const {
    LabelQuad quad = _texturedQuad(at, texelScale);
    Box const& box = _drawnBox;
    // Corners must follow the order of the texture coordinates set in _texturedQuad, or the image
    // comes out flipped or twisted.
    quad[0].position = Vector2(box.min.x, box.max.y);
    quad[1].position = box.min;
    quad[2].position = Vector2(box.max.x, box.min.y);
    quad[3].position = box.max;
    // The icon turns and scales about its anchor.
    _transform.apply(&quad, _anchor.screenPosition);
    out->writeBuffer(quad.data(), static_cast<unsigned int>(sizeof(quad)));
    return 1;
}

int PointIcon::_doDecalfillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                                    Vector2 const& texelScale) const {
    LabelQuad quad = _texturedQuad(at, texelScale);
    TransformData const& data = _transform.getData();
    Vector2 const size = _imageSize();
    double const metresPerPixel = _anchor.view->getDistancePerPixel();
    // Turns image pixels into map units: at 2 metres per pixel, anchor scale 1.5 and transform
    // scale 1, a 32 pixel side becomes 96.
    double const sx = metresPerPixel * static_cast<double>(_anchor.scale) * static_cast<double>(data.scale.x);
    double const sy = metresPerPixel * static_cast<double>(_anchor.scale) * static_cast<double>(data.scale.y);
    double const width = static_cast<double>(size.x) * sx;
    double const height = static_cast<double>(size.y) * sy;
    Vector3D c = _anchor.position3d;

    QuaternionD const roll = toDouble(_anchor.view->getSceneManager()->getCamera()->getRollQuaternion());
    QuaternionD q;
    if (data.info.orientation == OrientationMethod::FollowMapUpright) {
        QuaternionD r = roll * toDouble(data.rotation);
        double const third = r.toEulerAngle().third;
        // Past a quarter turn either way the icon would read upside down, so it gets an extra half
        // turn about z: 120 degrees becomes -60.
        if (third < -math::PI_OVER_2 || third > math::PI_OVER_2) {
            QuaternionD const half(0.0, 0.0, 1.0, static_cast<double>(std::cos(static_cast<float>(math::PI) / 2.0f)));
            r = r * half;
        }
        // The camera roll was needed only for the upright test; for turns about one shared axis
        // this cancels it again.
        r = r * roll.inverseCopy();
        q = r.inverseCopy();
    } else {
        q = toDouble(data.rotation).inverseCopy();
    }

    // Map y grows northwards, screen y downwards.
    if (data.info.type != TransformType::None) {
        c.x += static_cast<double>(_anchor.pixelOffset.x) * sx;
        c.y -= static_cast<double>(_anchor.pixelOffset.y) * sy;
    } else {
        // Replaces whatever rotation was chosen above. The offset uses the inverse because
        // flipping y afterwards reverses the sense of a turn about z, so offset and corners end up
        // turning the same way.
        q = roll;
        Vector3D const v = q.inverseCopy() * Vector3D(_anchor.pixelOffset.x, _anchor.pixelOffset.y, 0.0);
        c.x += v.x * sx;
        c.y -= v.y * sy;
    }

    double const ox = static_cast<double>(_origin.x);
    double const oy = static_cast<double>(_origin.y);
    // Corners are relative to the anchor with y upwards. With origin y = 1 the lower corners sit
    // at y = 0 and the upper ones at the full height, so the icon stands on its point.
    Vector3D const corners[4] = {
        {-width * ox, -height * (1.0 - oy), 0.0},
        {-width * ox, height * oy, 0.0},
        {width * (1.0 - ox), height * oy, 0.0},
        {width * (1.0 - ox), -height * (1.0 - oy), 0.0},
    };
    for (int i = 0; i < 4; ++i) {
        auto const screen = _anchor.view->project2d(q * corners[i] + c);
        quad[i].position = Vector2(static_cast<float>(screen.x), static_cast<float>(screen.y));
    }
    out->writeBuffer(quad.data(), static_cast<unsigned int>(sizeof(quad)));
    return 1;
}

// An icon carries a few badges at most, so they are found by id in the
// drawing order itself. Badges of one z-order keep the order they came in,
// so of two under one id the earlier goes first; the other can still be
// removed by the id afterwards.
void PointIcon::addBadge(std::shared_ptr<badge::IBadge> const& badge) {
    if (!badge) {
        return;
    }
    _decorations.push_back(badge);
    std::stable_sort(_decorations.begin(), _decorations.end(),
                     [](auto const& a, auto const& b) { return a->getZOrder() < b->getZOrder(); });
}

void PointIcon::removeBadge(std::string const& id) {
    auto const found = std::find_if(_decorations.begin(), _decorations.end(),
                                    [&id](auto const& badge) { return badge->getId() == id; });
    // An unknown id changes nothing, and erasing keeps the rest in z-order, so no new sort is
    // needed.
    if (found != _decorations.end()) {
        _decorations.erase(found);
    }
}

void PointIcon::clearBadge() {
    _decorations.clear();
}

}  // namespace varmo::geometry::label
