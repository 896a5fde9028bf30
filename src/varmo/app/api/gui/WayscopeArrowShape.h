#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/node/shape/Shape.h"

namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::api::gui {

// The arrow on the ground of a panorama view towards a neighbouring
// panorama (a spot): a textured, pickable quad below the camera that keeps
// ahead of it as it turns, pointing along the spot's bearing, with a normal
// and a pressed image per compass sector. Its chunk's tag 0 is the arrow's
// index. Render thread.
class WayscopeArrowShape : public scene::node::shape::Shape {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;

    // The z of the quad relative to the node.
    static constexpr float kHeight = -32.0f;
    static constexpr int kZOrder = 2000;

    // `angleDegrees` is the spot's bearing, clockwise from north.
    WayscopeArrowShape(view::IRenderView* view, float const& angleDegrees, unsigned index);
    ~WayscopeArrowShape() override;

    // The compass sector (0 north, 1 north-east, ... 7 north-west) of a
    // bearing rounded up to whole degrees; -1 for a bearing that rounds up
    // to -68° or less, or that is not a finite number.
    static int DirectionOf(float angleDegrees);

    void setSpotData(std::string const& panoramaId, Vector3 const& coordinate);
    std::string const& getSpotPanoId() const { return _spotPanoId; }
    Vector3 const& getSpotCoord() const { return _spotCoord; }

    // Shows the pressed or the normal image and asks the view to redraw.
    void setPressed(bool pressed);
    bool isPressed() const { return _pressed; }
    int getDirection() const { return _direction; }
    unsigned getIndex() const { return _index; }
    // The bearing in radians, rounded up to whole degrees first.
    float getAngle() const { return _angle; }
    // False when the bearing has no sector: the arrow then has no images,
    // textures or geometry and is not shown.
    bool hasImages() const { return _normalImage != nullptr && _pressedImage != nullptr; }
    // The quad's corners in vertex order (node space, z = kHeight).
    std::array<Vector2, 4> const& getCorners() const { return _corners; }
    Vector3 const& getBoundMin() const { return _boundMin; }
    Vector3 const& getBoundMax() const { return _boundMax; }
    std::shared_ptr<graphics::texture::ITexture> const& getNormalTexture() const { return _normalTexture; }
    std::shared_ptr<graphics::texture::ITexture> const& getPressedTexture() const { return _pressedTexture; }

    // Not collected while hidden; otherwise hands in its renderable and
    // moves ahead of the camera for this frame.
    bool extractScene(scene::traverser::IShapeCollector* collector) override;

private:
    std::shared_ptr<image::ImageData> _getDirectionOnImageWithAngle(bool empty, int direction) const;
    std::shared_ptr<image::ImageData> _getDirectionPressedImageWithAngle(bool empty, int direction) const;
    void _createVertices();
    void _calculatePosition();

    bool _pressed = false;
    float _angle = 0.0f;
    unsigned _index = 0;
    int _direction = 0;
    float _height = kHeight;
    Vector3 _boundMin = Vector3::Zero();
    Vector3 _boundMax = Vector3::Zero();
    Vector3 _spotCoord = Vector3::Zero();
    std::string _spotPanoId;
    std::array<Vector2, 4> _corners{};
    view::IRenderView* _renderView;
    std::shared_ptr<image::ImageData> _normalImage;
    std::shared_ptr<image::ImageData> _pressedImage;
    std::shared_ptr<graphics::texture::ITexture> _normalTexture;
    std::shared_ptr<graphics::texture::ITexture> _pressedTexture;
};

}  // namespace varmo::app::api::gui
