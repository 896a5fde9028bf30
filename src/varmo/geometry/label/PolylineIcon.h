#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/PolylineLabelChunkData.h"
#include "varmo/geometry/label/TransformBase.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::physics::label {
class ILabel;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::physics::chunk {
class PolylineLabelChunk;
}

namespace varmo::geometry::label {

// The part of a polyline label that lays its text along the line. It holds
// the text rendered twice (glyphs side by side, and stacked) with one record
// per glyph for each, and every frame chooses horizontal or vertical
// reading, centres the text on the line, flips it so that it never reads
// upside down, writes one screen box per glyph into its chunk and one quad
// per glyph. A text longer than its line is not drawn. Render thread only.
class PolylineIcon : public base::object::ObjectBase<IIcon> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Vector2d = math::algebra::Vector2T<double, double>;
    using Vector3d = math::algebra::Vector3T<double, double>;
    using Vector4d = math::algebra::Vector4T<double, double>;
    using Records = std::vector<PolylineLabelChunkData>;

    // One line point with the segment that ends there.
    struct PolylineInfo {
        Vector2d point{0.0, 0.0};
        Vector2d direction{0.0, 0.0};
        double length = 0.0;
    };
    // A cursor on the line.
    struct PointInfoOnPolyline {
        int index = 1;
        double endDistance = 0.0;
        double startDistance = 0.0;
        PolylineInfo const* previous = nullptr;
        PolylineInfo const* current = nullptr;
    };
    // Where one glyph sits.
    struct PointOnLine {
        Vector2d position{0.0, 0.0};
        Vector2d direction{0.0, 0.0};
        Vector2d screenPosition{0.0, 0.0};
    };

    PolylineIcon(view::IRenderView const& view, Vector2 const& screenPosition, float const& scale);
    ~PolylineIcon() override;

    void reset() override;
    void makeBound() override;
    // The weight is not used: glyph boxes are never scaled.
    void makeCompetitionBound(float weight) override;
    void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const override;
    int fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                     Vector2 const& texelScale) const override;
    Vector2 const& getScreenPosition() const override { return _screenPosition; }
    int getCount() const override { return static_cast<int>(_count); }
    transition::Transition const& getTransition() const override { return _transition; }
    void setTransition(transition::Transition const& transition) override { _transition = transition; }
    Vector2 const& getCenter() const override { return _center; }
    Vector2 const& getOrigin() const override { return _origin; }
    void setOrigin(Vector2 const&) override {}
    std::shared_ptr<image::ImageData> const& getImage() const override { return _image; }
    ITransform& getTransform() override { return _transform; }
    TransformData const& getTransformData() const override { return _transform.getData(); }
    float getAlpha() const override { return _alpha; }
    void setAlpha(float alpha) override { _alpha = alpha; }
    void setDecal(bool) override {}
    bool getDecal() const override { return false; }
    void setPadding(float padding) override;
    std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const override { return _chunkHandle; }
    bool getDimmed() const override { return _dimmed; }
    void addBadge(std::shared_ptr<badge::IBadge> const&) override {}
    void removeBadge(std::string const&) override {}
    void clearBadge() override {}
    std::vector<std::shared_ptr<badge::IBadge>> const& getDecorations() const override { return _decorations; }
    void setImage(std::shared_ptr<image::ImageData> const& image) override;

    virtual void setVImage(std::shared_ptr<image::ImageData> const& image);
    virtual std::shared_ptr<physics::label::ILabel> getTransitionLabel() { return nullptr; }

    // Lays the icon on its line; returns the anchor, the point at half the
    // line's length. Throws std::out_of_range for fewer than two points.
    Vector3d makeLine(std::vector<Vector4d> const& points);
    void setLabelChunk(Records const& horizontal, Records const& vertical);
    // For the label's transition copy; the chunk and the layout state stay
    // the copy's own.
    void copyFrom(PolylineIcon const& other);
    void setDimmed(bool dimmed) { _dimmed = dimmed; }
    void setMargins(float horizontal, float vertical) {
        _horizontalMargin = horizontal;
        _verticalMargin = vertical;
    }

    physics::chunk::PolylineLabelChunk& getPolylineChunk() const { return *_chunk; }
    std::vector<PolylineInfo> const& getLine() const { return _line; }
    double getTotalLength() const { return _totalLength; }
    bool isStraight() const { return _straight; }
    bool isVertical() const { return _vertical; }
    bool fits() const { return _fits; }
    Vector2 const& getTextureFlip() const { return _textureFlip; }
    std::vector<PointOnLine> const& getGlyphPoints() const { return _glyphPoints; }
    Records const& getHorizontalRecords() const { return _horizontalRecords; }
    Records const& getVerticalRecords() const { return _verticalRecords; }
    double getPixelScale() const { return _pixelScale; }
    float getHorizontalMargin() const { return _horizontalMargin; }
    float getVerticalMargin() const { return _verticalMargin; }
    std::shared_ptr<image::ImageData> const& getHorizontalImage() const { return _horizontalImage; }
    std::shared_ptr<image::ImageData> const& getVerticalImage() const { return _verticalImage; }

private:
    Records const& _active() const { return _activeVertical ? _verticalRecords : _horizontalRecords; }
    void _makeHBound();
    void _makeVBound();
    void _notFitting();
    PointInfoOnPolyline _getFirstPoint() const;
    void _advance(PointInfoOnPolyline* cursor) const;
    Vector2d _getPointOnLine(PointInfoOnPolyline* cursor, double distance) const;
    // The line's point `distance` along it, clamped to its last segment.
    Vector2d _pointAt(double distance) const;
    // Whether the glyphs go against the line's direction for the run
    // starting `offset` along it; remembers the reading.
    bool _readsBackward(double offset);
    // Whether glyphs stacked down the line would read rightwards or near
    // vertically on the screen.
    bool _stackReadsRightwards() const;
    void _makePoint(PointInfoOnPolyline* cursor, PolylineLabelChunkData const& record, double distance,
                    std::size_t index);
    int _fillHVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                       Vector2 const& texelScale) const;
    int _fillVVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                       Vector2 const& texelScale) const;
    Vector2 _screen(Vector3d const& position) const;
    std::array<std::uint8_t, 4> _color() const;

    float const& _scale;
    float _alpha = 1.0f;
    Vector2 _origin{0.5f, 0.5f};
    Vector2 _center{0.0f, 0.0f};
    Vector2 _horizontalHalfSize{0.0f, 0.0f};
    Vector2 _verticalHalfSize{0.0f, 0.0f};
    std::shared_ptr<image::ImageData> _image;
    std::shared_ptr<image::ImageData> _horizontalImage;
    std::shared_ptr<image::ImageData> _verticalImage;
    std::vector<std::shared_ptr<badge::IBadge>> _decorations;
    Records _horizontalRecords;
    Records _verticalRecords;
    bool _activeVertical = false;
    PolylineTransform _transform;
    std::vector<PolylineInfo> _line;
    double _totalLength = 0.0;
    transition::Transition _transition;
    Vector2 const& _screenPosition;
    view::IRenderView const& _renderView;
    std::shared_ptr<physics::chunk::PolylineLabelChunk> _chunk;
    // The same chunk as the interface hands it out.
    std::shared_ptr<physics::chunk::ILabelChunk> _chunkHandle;
    float _directionCosine = 0.0f;
    int _startIndex = 0;
    Vector2 _textureFlip{0.0f, 0.0f};
    std::vector<PointOnLine> _glyphPoints;
    Vector2d _averageDirection{0.0, 0.0};
    double _runLength = 0.0;
    double _pixelScale = 0.0;
    float _horizontalMargin = 0.0f;
    float _verticalMargin = 0.0f;
    // How the horizontal run read when last laid out; Unknown for a new line.
    enum class Reading { Unknown, Forward, Backward };
    // sin 10 degrees: how far past vertical a run must turn before its
    // reading flips.
    static constexpr double kReadingBand = 0.17364817766693033;
    Reading _reading = Reading::Unknown;
    std::uint32_t _count = 0;
    bool _dimmed = false;
    bool _flatRun = false;
    bool _fits = true;
    bool _straight = true;
    bool _vertical = false;
};

}  // namespace varmo::geometry::label
