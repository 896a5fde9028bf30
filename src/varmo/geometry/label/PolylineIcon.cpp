/*
 * Lays the glyphs of a label along a line and writes textured quads for them, either running along
 * the line or stacked down a steep one. makeLine stores the segments and setLabelChunk the glyph
 * records; makeBound then picks the orientation, centres the run on the line and leaves a world
 * point, a screen point and a direction per glyph, with screen boxes in the chunk's label bound.
 * makeCompetitionBound pads those boxes, while draw and fillVertices rely on the orientation and
 * points of the last makeBound, so they come after it. _reading and _vertical carry over between
 * makeBound calls to keep the text from flipping.
 */
#include "varmo/geometry/label/PolylineIcon.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

namespace {

using ScreenBox = physics::bound::ScreenBox;

// Moves each side out by `by`, so width and height grow by twice that: a box from 10 to 20 grown
// by 3 runs from 7 to 23.
ScreenBox grown(ScreenBox const& box, float by) {
    return {box.min.x - by, box.min.y - by, box.max.x + by, box.max.y + by};
}

// An inverted box, with its minimum above its maximum, so that the first point it is expanded by
// sets all four sides. Starting from zeros would pull the screen origin into every label's box.
ScreenBox emptyBox() {
    float const largest = std::numeric_limits<float>::max();
    return {largest, largest, -largest, -largest};
}

}  // namespace

// The view must already have a scene manager with a camera, as both are dereferenced here. _chunk
// and _chunkHandle own the same chunk: the first gives access to the polyline bounds, the second
// is its interface form.
PolylineIcon::PolylineIcon(view::IRenderView const& view, Vector2 const& screenPosition, float const& scale)
    : _scale(scale),
      _transform(*view.getSceneManager()->getCamera()),
      _screenPosition(screenPosition),
      _renderView(view),
      _chunk(std::make_shared<physics::chunk::PolylineLabelChunk>()),
      _chunkHandle(_chunk) {}

PolylineIcon::~PolylineIcon() = default;

// The padding lives in the chunk alone; makeCompetitionBound reads it back, so a new value shows
// in the competition boxes only after that call.
void PolylineIcon::setPadding(float padding) {
    _chunk->setPadding(padding);
}

// Also makes this the active image and centre, so draw has something to copy before a layout has
// chosen an orientation. A null image gives zero half sizes.
void PolylineIcon::setImage(std::shared_ptr<image::ImageData> const& image) {
    _horizontalImage = image;
    _horizontalHalfSize = image ? Vector2(static_cast<float>(image->getWidth()) * 0.5f,
                                          static_cast<float>(image->getHeight()) * 0.5f)
                                : Vector2(0.0f, 0.0f);
    _center = _horizontalHalfSize;
    _image = image;
}

// Leaves the active image alone: the vertical one becomes active only when _makeVBound accepts the
// stacked layout.
void PolylineIcon::setVImage(std::shared_ptr<image::ImageData> const& image) {
    _verticalImage = image;
    _verticalHalfSize = image ? Vector2(static_cast<float>(image->getWidth()) * 0.5f,
                                        static_cast<float>(image->getHeight()) * 0.5f)
                              : Vector2(0.0f, 0.0f);
}

void PolylineIcon::reset() {
    _decorations.clear();
    _horizontalImage.reset();
    _verticalImage.reset();
    _alpha = 1.0f;
    // Forgets the reading direction, so the next label held by this object chooses its own instead
    // of inheriting one near vertical.
    _reading = Reading::Unknown;
    _transform.reset();
    _chunk->reset();
}

// The per-glyph lists are sized by the horizontal records and serve both orientations. The
// vertical list must not be longer, or _makePoint throws std::out_of_range when a stack is laid
// out.
void PolylineIcon::setLabelChunk(Records const& horizontal, Records const& vertical) {
    _horizontalRecords = horizontal;
    _verticalRecords = vertical;
    std::size_t const n = _horizontalRecords.size();
    _glyphPoints.resize(n);
    _chunk->getPolylineLabelBound().getPolylineBound().boxes.resize(n);
    _chunk->getPolylineCompetitionBound().getPolylineBound().boxes.resize(n);
    _count = static_cast<std::uint32_t>(n);
}

// Images are shared, not duplicated. _vertical and _reading come along so that the copy keeps the
// same orientation and reading near vertical. The glyph points and label boxes are only sized
// here, not filled: the copy needs its own makeBound before its vertices mean anything.
void PolylineIcon::copyFrom(PolylineIcon const& other) {
    _dimmed = other._dimmed;
    _alpha = other._alpha;
    _origin = other._origin;
    _center = other._center;
    _horizontalHalfSize = other._horizontalHalfSize;
    _verticalHalfSize = other._verticalHalfSize;
    _horizontalMargin = other._horizontalMargin;
    _verticalMargin = other._verticalMargin;
    _image = other._image;
    _horizontalImage = other._horizontalImage;
    _verticalImage = other._verticalImage;
    _horizontalRecords = other._horizontalRecords;
    _verticalRecords = other._verticalRecords;
    _pixelScale = other._pixelScale;
    _averageDirection = other._averageDirection;
    _straight = other._straight;
    _vertical = other._vertical;
    _reading = other._reading;
    _transform.copyFrom(other._transform);
    _line = other._line;
    _totalLength = other._totalLength;
    _transition = other._transition;
    _count = other._count;
    _glyphPoints.resize(_horizontalRecords.size());
    _chunk->getPolylineLabelBound().getPolylineBound().boxes.resize(_horizontalRecords.size());
}

// Returns the point halfway along the line, at z 0. Entry i holds point i together with the
// direction and length of the segment that ends there; entry 0 has length 0 and borrows the first
// segment's direction. Only x and y of the input are used. Fewer than two points throw before the
// old line is touched.
PolylineIcon::Vector3d PolylineIcon::makeLine(std::vector<Vector4d> const& points) {
    if (points.size() < 2) {
        throw std::out_of_range("a polyline label needs two line points");
    }
    _line.assign(points.size(), PolylineInfo{});
    // A reading kept from the old line says nothing about the new one, so the next layout decides
    // afresh.
    _reading = Reading::Unknown;
    _totalLength = 0.0;
    _straight = true;
    Vector2d const p0(points[0].x, points[0].y);
    _line[0].point = p0;
    _line[0].direction = (Vector2d(points[1].x, points[1].y) - p0).normalizedCopy();
    _line[0].length = 0.0;
    _averageDirection = _line[0].direction;
    for (std::size_t i = 1; i < points.size(); ++i) {
        Vector2d const p(points[i].x, points[i].y);
        Vector2d const step = p - _line[i - 1].point;
        PolylineInfo& entry = _line[i];
        entry.point = p;
        entry.direction = step.normalizedCopy();
        entry.length = step.length();
        // A cosine of 0.9 is a turn of about 26 degrees. Each segment is compared only with the
        // one before it, so a line of several 20 degree turns still counts as straight, while a
        // single 30 degree turn (cosine 0.87) does not.
        if (static_cast<float>(_line[i - 1].direction.dot(entry.direction)) < 0.9f) {
            _straight = false;
        }
        // Directions are summed as unit vectors, so a short segment weighs as much as a long one,
        // and the first segment counts twice because entry 0 repeats it.
        _averageDirection = _averageDirection + entry.direction;
        _totalLength += entry.length;
    }
    _averageDirection.normalize();

    // Walks off half the length segment by segment. With lengths 4 and 6, r starts at 5, the first
    // segment leaves 1, and the anchor lies 1 into the second.
    double r = _totalLength * 0.5;
    for (std::size_t i = 1; i < _line.size(); ++i) {
        if (_line[i].length > r) {
            Vector2d const anchor = _line[i - 1].point + _line[i].direction * r;
            return {anchor.x, anchor.y, 0.0};
        }
        r -= _line[i].length;
    }
    // Reached when no segment is longer than what remains, as on a line whose points all coincide.
    return {0.0, 0.0, 0.0};
}

// Redone whenever the camera or scale changes, since it mixes world lengths with screen sizes. A
// stack needs a straight line within about 37 degrees of the camera's up direction (cosine 0.8),
// either way round, and must read rightwards; otherwise the text runs along the line.
void PolylineIcon::makeBound() {
    auto const& camera = *_renderView.getSceneManager()->getCamera();
    _directionCosine = static_cast<float>(_averageDirection.dot(camera.getTop()));
    // World length covered by one image pixel: a scale of 2 at 0.5 world units per screen pixel
    // gives 1. The layout and the vertex passes turn pixel sizes into world distances with it.
    _pixelScale = static_cast<double>(_scale) * _renderView.getDistancePerPixel();
    if (_straight && (_directionCosine > 0.8f || _directionCosine < -0.8f) && _stackReadsRightwards()) {
        _makeVBound();
    } else {
        _makeHBound();
    }
}

// Stacked glyphs read down the screen. On a steep line that leans with its
// lower end to the left, that run goes leftwards, against every other text
// on the screen: the text then lies along the line instead, where it reads
// from the lower end up. Near vertical a stack is kept while it leans less
// than kReadingBand, and a new one is made only while it does not lean left
// at all, so that a label does not switch to and fro as the camera turns.
bool PolylineIcon::_stackReadsRightwards() const {
    if (_line.size() < 2) {
        return true;
    }
    Vector2d const first = _line.front().point;
    Vector2d const last = _line.back().point;
    Vector2d const a = _renderView.project2d(Vector3d(first.x, first.y, 0.0));
    Vector2d const b = _renderView.project2d(Vector3d(last.x, last.y, 0.0));
    // Screen y grows downwards: `down` runs from the line's upper end.
    Vector2d const down = b.y >= a.y ? Vector2d(b.x - a.x, b.y - a.y) : Vector2d(a.x - b.x, a.y - b.y);
    double const length = std::sqrt(down.x * down.x + down.y * down.y);
    // _vertical still holds the result of the previous layout here. For a run down of (-10, 100)
    // the length is about 100.5: a new stack needs down.x >= 0 and is refused, an existing one
    // stays if kReadingBand is at least about 0.1.
    return down.x >= -(_vertical ? kReadingBand : 0.0) * length;
}

// Leaves the glyph points and the label bound as the last fitting layout made them.
void PolylineIcon::_notFitting() {
    // The competition bound keeps what the label bound last held, so a text
    // that no longer fits still holds its place until it is dropped.
    _chunk->getPolylineCompetitionBound().getPolylineBound() = _chunk->getPolylineLabelBound().getPolylineBound();
    // Makes fillVertices write nothing until a later layout fits.
    _fits = false;
}

void PolylineIcon::_makeHBound() {
    _vertical = false;
    _image = _horizontalImage;
    _activeVertical = false;
    double const width = _horizontalImage ? static_cast<double>(_horizontalImage->getWidth()) : 0.0;
    // The margin is taken off because the per-glyph offsets close that much space. A width of 110
    // with a margin of 10 at 0.5 world units per pixel gives a run of 50, which fits a line of 80.
    // _getFirstPoint and _readsBackward both read _runLength, so it has to be set before them.
    _runLength = (width - static_cast<double>(_horizontalMargin)) * _pixelScale;
    // Without a record there is no first glyph to start the layout from.
    if (_runLength > _totalLength || _horizontalRecords.empty() || _line.size() < 2) {
        _notFitting();
        return;
    }
    _fits = true;
    _textureFlip = Vector2(1.0f, 1.0f);
    _startIndex = 0;
    PointInfoOnPolyline cursor = _getFirstPoint();
    auto const& camera = *_renderView.getSceneManager()->getCamera();
    // Replaces makeBound's cosine against the camera's up direction with one against its right,
    // taken on the segment where the cursor starts. _fillHVertices uses it to tell whether the
    // text is nearly level.
    _directionCosine = static_cast<float>(cursor.current->direction.dot(camera.getRight()));
    _chunk->getPolylineLabelBound().getPolylineBound().box = emptyBox();
    // Centres the run: a run of 50 on a line of 80 starts 15 along it.
    double const offset = (_totalLength - _runLength) * 0.5;
    std::size_t const n = _horizontalRecords.size();
    if (_readsBackward(offset)) {
        // The line runs right to left on the screen: lay the text backwards
        // so that it reads left to right.
        _startIndex = static_cast<int>(n) - 1;
        // Negating both axes of the texture offset turns each glyph by half a turn, to match the
        // reversed order.
        _textureFlip = Vector2(-1.0f, -1.0f);
        double acc = static_cast<double>(_horizontalMargin);
        double const usable = width - static_cast<double>(_horizontalMargin);
        for (std::size_t k = 0; k < n; ++k) {
            auto const& record = _horizontalRecords[n - 1 - k];
            // Mirrors the forward distance within the run. Records are taken from the last one, so
            // that distances rise as k does: the cursor can only move forward. Points are stored
            // in walking order, not record order, and _fillHVertices undoes this through
            // _startIndex.
            double const d = (usable - (static_cast<double>(record.centerX) - acc)) * _pixelScale + offset;
            _makePoint(&cursor, record, d, k);
            acc -= static_cast<double>(record.horizontalOffset);
        }
    } else {
        double acc = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            auto const& record = _horizontalRecords[i];
            acc += static_cast<double>(record.horizontalOffset);
            // With the run starting at 15 and 0.5 world units per pixel, a glyph centred at pixel
            // 12 after offsets summing to 2 lands at (12 - 2) * 0.5 + 15 = 20.
            double const d = (static_cast<double>(record.centerX) - acc) * _pixelScale + offset;
            _makePoint(&cursor, record, d, i);
        }
    }
    // Tells _fillHVertices that the glyphs follow one direction under a tilted camera, where a
    // level text may be drawn upright to the screen. Neighbours are compared, not each glyph with
    // the first; a single glyph counts as flat.
    _flatRun = false;
    if (camera.isTilt()) {
        _flatRun = true;
        for (std::size_t i = 1; i < n; ++i) {
            if (!_glyphPoints[i].direction.equal(_glyphPoints[i - 1].direction, 0.05)) {
                _flatRun = false;
                break;
            }
        }
    }
}

// Walks from the start of the line without a cursor, so the two ends of the run can be asked for
// in either order. With segments of 4 and 6, distance 7 gives the point 3 into the second. The
// last segment takes whatever is left, so a rounding excess runs slightly past the end.
PolylineIcon::Vector2d PolylineIcon::_pointAt(double distance) const {
    for (std::size_t i = 1; i < _line.size(); ++i) {
        if (distance <= _line[i].length || i + 1 == _line.size()) {
            return _line[i - 1].point + _line[i].direction * distance;
        }
        distance -= _line[i].length;
    }
    return _line.front().point;
}

// The text reads along the line when the run from its first to its last
// glyph points right on the screen, against it when it points left. The run
// is measured on the screen, where the camera's heading and tilt have turned
// it, and from end to end, so a bend under the first glyph does not decide
// for the whole text. Near vertical either reading is upright enough: a
// label keeps the one it has until its run is kReadingBand past vertical, so
// that it never flips to and fro as the camera turns, and a label seen first
// in that band reads up the screen.
bool PolylineIcon::_readsBackward(double offset) {
    Vector2d const start = _pointAt(offset);
    Vector2d const end = _pointAt(offset + _runLength);
    Vector2d const a = _renderView.project2d(Vector3d(start.x, start.y, 0.0));
    Vector2d const b = _renderView.project2d(Vector3d(end.x, end.y, 0.0));
    double const dx = b.x - a.x;
    double const dy = b.y - a.y;
    double const length = std::sqrt(dx * dx + dy * dy);
    // A run that projects to a single point has no direction, so the earlier reading stands;
    // Unknown then counts as forward. Written as a negation so that a NaN length ends up here too.
    if (!(length > 0.0)) {
        return _reading == Reading::Backward;
    }
    // Sine of the lean from vertical, signed to the right. A run of (-60, -80) gives -0.6:
    // backward if kReadingBand is below 0.6. Otherwise an existing reading stays, and a first one
    // becomes forward because the run points up.
    double const across = dx / length;
    if (across > kReadingBand) {
        _reading = Reading::Forward;
    } else if (across < -kReadingBand) {
        _reading = Reading::Backward;
    } else if (_reading == Reading::Unknown) {
        // Screen y grows downwards: a run pointing down reads up backwards.
        _reading = dy > 0.0 ? Reading::Backward : Reading::Forward;
    }
    return _reading == Reading::Backward;
}

void PolylineIcon::_makeVBound() {
    double const height = _verticalImage ? static_cast<double>(_verticalImage->getHeight()) : 0.0;
    _runLength = (height - static_cast<double>(_verticalMargin)) * _pixelScale;
    // A stack too long for the line gets a second chance as running text. _makeHBound recomputes
    // the run length and clears _vertical, so nothing of this attempt remains.
    if (_runLength > _totalLength) {
        _makeHBound();
        return;
    }
    _vertical = true;
    _image = _verticalImage;
    _activeVertical = true;
    if (_verticalRecords.empty() || _line.size() < 2) {
        _notFitting();
        return;
    }
    _fits = true;
    _textureFlip = Vector2(1.0f, 1.0f);
    _startIndex = 0;
    PointInfoOnPolyline cursor = _getFirstPoint();
    _chunk->getPolylineLabelBound().getPolylineBound().box = emptyBox();
    double const offset = (_totalLength - _runLength) * 0.5;
    std::size_t const n = _verticalRecords.size();
    // Still the cosine against the camera's up direction that makeBound set, as this path does not
    // replace it.
    if (_directionCosine > 0.0f) {
        // The line points up the screen: the first glyph goes farthest along
        // it, so the text reads top to bottom.
        _textureFlip = Vector2(-1.0f, -1.0f);
        double acc = static_cast<double>(_verticalMargin);
        double const usable = height - static_cast<double>(_verticalMargin);
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t const j = n - 1 - k;
            auto const& record = _verticalRecords[j];
            double const d = (usable - (static_cast<double>(record.centerY) - acc)) * _pixelScale + offset;
            // Stored under the record's own index j, unlike the running text, so _fillVVertices
            // can pair point k with record k without using _startIndex. The records are still
            // visited from last to first to keep the distances rising for the cursor.
            _makePoint(&cursor, record, d, j);
            acc -= static_cast<double>(record.verticalOffset);
        }
    } else {
        double acc = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            auto const& record = _verticalRecords[i];
            acc += static_cast<double>(record.verticalOffset);
            double const d = (static_cast<double>(record.centerY) - acc) * _pixelScale + offset;
            _makePoint(&cursor, record, d, i);
        }
    }
    _flatRun = false;
}

// The text fits its line, so a distance past the last segment can only be
// rounding: the cursor then stays on the last segment instead of failing
// the frame.
void PolylineIcon::_advance(PointInfoOnPolyline* cursor) const {
    if (static_cast<std::size_t>(cursor->index) + 1 >= _line.size()) {
        return;
    }
    ++cursor->index;
    // Order matters: the old current entry and end distance become the new segment's start before
    // they are overwritten.
    cursor->previous = cursor->current;
    cursor->current = &_line[static_cast<std::size_t>(cursor->index)];
    cursor->startDistance = cursor->endDistance;
    cursor->endDistance += cursor->current->length;
}

// A cursor at index i stands on the segment between points i - 1 and i, with the distances of both
// ends from the start of the line. Needs two line points and a non-empty record list, which both
// layouts check before calling. Further moves are left to _getPointOnLine.
PolylineIcon::PointInfoOnPolyline PolylineIcon::_getFirstPoint() const {
    auto const target = static_cast<float>((_totalLength - _runLength) * 0.5 +
                                           static_cast<double>(_active().front().centerX) * _pixelScale);
    PointInfoOnPolyline cursor;
    cursor.index = 1;
    cursor.previous = &_line[0];
    cursor.current = &_line[1];
    cursor.startDistance = 0.0;
    cursor.endDistance = _line[1].length;
    while (static_cast<double>(target) > cursor.endDistance &&
           static_cast<std::size_t>(cursor.index) + 1 < _line.size()) {
        _advance(&cursor);
    }
    return cursor;
}

// Moves the cursor as far as needed but never back, so callers pass rising distances. With
// segments of 4 and 6, distance 7 moves to the second, whose startDistance is 4, and gives the
// point 3 into it.
PolylineIcon::Vector2d PolylineIcon::_getPointOnLine(PointInfoOnPolyline* cursor, double distance) const {
    while (distance > cursor->endDistance && static_cast<std::size_t>(cursor->index) + 1 < _line.size()) {
        _advance(cursor);
    }
    return cursor->previous->point + cursor->current->direction * (distance - cursor->startDistance);
}

// Places one glyph and adds its box to the label's. The index chooses the slot in both lists and
// need not be the record's index; the caller and the matching vertex pass have to agree on it.
void PolylineIcon::_makePoint(PointInfoOnPolyline* cursor, PolylineLabelChunkData const& record, double distance,
                              std::size_t index) {
    auto& bound = _chunk->getPolylineLabelBound().getPolylineBound();
    if (index >= bound.boxes.size() || index >= _glyphPoints.size()) {
        throw std::out_of_range("polyline glyph index past the prepared lists");
    }
    PointOnLine& glyph = _glyphPoints[index];
    glyph.position = _getPointOnLine(cursor, static_cast<double>(static_cast<float>(distance)));
    glyph.screenPosition = _renderView.project2d(Vector3d(glyph.position.x, glyph.position.y, 0.0));
    // Read after _getPointOnLine, which may have moved the cursor to a later segment.
    glyph.direction = cursor->current->direction;
    Vector2 const half(record.halfWidth * _scale, record.halfHeight * _scale);
    Vector2 const screen(static_cast<float>(glyph.screenPosition.x), static_cast<float>(glyph.screenPosition.y));
    // The box is aligned to the screen and keeps the glyph's unrotated size, however the line
    // turns.
    bound.boxes[index] = ScreenBox(screen - half, screen + half);
    bound.box.expand(bound.boxes[index].min);
    bound.box.expand(bound.boxes[index].max);
}

// Takes the boxes of the last makeBound and ignores the factor. The padding scales with the text:
// a padding of 4 at scale 2 adds 8 pixels on each side.
void PolylineIcon::makeCompetitionBound(float) {
    float const pad = _chunk->getPadding() * _scale;
    auto const& label = _chunk->getPolylineLabelBound().getPolylineBound();
    auto& competition = _chunk->getPolylineCompetitionBound().getPolylineBound();
    competition.box = grown(label.box, pad);
    competition.boxes.resize(label.boxes.size());
    for (std::size_t i = 0; i < label.boxes.size(); ++i) {
        competition.boxes[i] = grown(label.boxes[i], pad);
    }
}

// Copies the image of the orientation last chosen. The vertex passes take texture coordinates from
// that orientation's records, so the page must be drawn from the same layout as the vertices.
void PolylineIcon::draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const {
    if (page != nullptr && _image) {
        page->fillBitmap(*_image, at);
    }
}

// Returns the number of quads written. `at` must be the position draw was given, since record
// centres are relative to the image's corner on the page.
int PolylineIcon::fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                               Vector2 const& texelScale) const {
    if (!_fits) {
        return 0;
    }
    return _vertical ? _fillVVertices(out, at, texelScale) : _fillHVertices(out, at, texelScale);
}

PolylineIcon::Vector2 PolylineIcon::_screen(Vector3d const& position) const {
    auto const p = _renderView.project2d(position);
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Polyline glyphs always take the dimmed page colour's first byte: the text
// of a dimmed road stays as it is.
std::array<std::uint8_t, 4> PolylineIcon::_color() const {
    // The alpha product is truncated, so 0.5 gives 127. Alpha has to stay within 0..1 to fit the
    // byte.
    return {1, 255, 255, static_cast<std::uint8_t>(static_cast<int>(_alpha * 255.0f))};
}

int PolylineIcon::_fillHVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                                 Vector2 const& texelScale) const {
    Records const& records = _horizontalRecords;
    std::size_t const n = std::min<std::size_t>(_count, records.size());
    auto const color = _color();
    // A cosine of 0.985 is about 10 degrees off level, in either direction.
    bool const screenAligned = _flatRun && (_directionCosine > 0.985f || _directionCosine < -0.985f);
    int written = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // Pairs a point with its record: forward, _startIndex is 0 and j equals k; backward with
        // four glyphs it is 3, so point 1 takes record 2, just as the layout stored it.
        auto const j = static_cast<std::size_t>(std::abs(_startIndex - static_cast<int>(k)));
        if (j >= records.size()) {
            continue;
        }
        auto const& record = records[j];
        PointOnLine const& point = _glyphPoints[k];
        Vector2 const c(record.centerX + static_cast<float>(at.x), record.centerY + static_cast<float>(at.y));
        Vector3d const b(point.position.x, point.position.y, 0.0);
        Vector3d const d(point.direction.x, point.direction.y, 0.0);
        float const hw = record.halfWidth;
        float const hh = record.halfHeight;
        LabelQuad quad{};
        if (screenAligned) {
            Vector2 const half(hw * _scale, hh * _scale);
            Vector2 const s(static_cast<float>(point.screenPosition.x), static_cast<float>(point.screenPosition.y));
            // Projects the glyph's edge along the line to learn how wide half a glyph is on the
            // tilted screen. The height then follows in proportion: half sizes of 8 by 10 with a
            // projected half width of 6 give 6 by 7.5.
            Vector2 const q = _screen(b + d * (static_cast<double>(hw) * _pixelScale));
            float const sw = q.distance(s);
            float const sh = sw / half.x * half.y;
            // Corners follow the screen axes here, so the glyph is upright whichever way the line
            // runs and _textureFlip is not applied.
            quad[0].position = Vector2(s.x - sw, s.y + sh);
            quad[0].texCoord = Vector2(c.x - hw, c.y + hh);
            quad[1].position = Vector2(s.x - sw, s.y - sh);
            quad[1].texCoord = Vector2(c.x - hw, c.y - hh);
            quad[2].position = Vector2(s.x + sw, s.y - sh);
            quad[2].texCoord = Vector2(c.x + hw, c.y - hh);
            quad[3].position = Vector2(s.x + sw, s.y + sh);
            quad[3].texCoord = Vector2(c.x + hw, c.y + hh);
        } else {
            Vector3d const along = d * (static_cast<double>(hw) * _pixelScale);
            // The line's direction turned a quarter to the left, which is the glyph's upper side
            // when the text runs forward. Corners are built in world space and projected one by
            // one, so the glyph tilts with the ground.
            Vector3d const across = Vector3d(-d.y, d.x, 0.0) * (static_cast<double>(hh) * _pixelScale);
            Vector2 const u(_textureFlip.x * hw, _textureFlip.y * hh);
            quad[0].position = _screen(b - along + across);
            quad[0].texCoord = c - u;
            quad[1].position = _screen(b - along - across);
            quad[1].texCoord = Vector2(c.x - u.x, c.y + u.y);
            quad[2].position = _screen(b + along - across);
            quad[2].texCoord = c + u;
            quad[3].position = _screen(b + along + across);
            quad[3].texCoord = Vector2(c.x + u.x, c.y - u.y);
        }
        for (auto& vertex : quad) {
            // Texture coordinates are in page pixels up to this point.
            vertex.texCoord = vertex.texCoord * texelScale;
            vertex.color = color;
        }
        out->writeBuffer(quad.data(), static_cast<unsigned int>(sizeof(quad)));
        ++written;
    }
    return written;
}

// Stacked glyphs stand with their height along the line and their width across it, the reverse of
// the running text. On a line going down the screen, `back` points to the glyph's top; on one
// going up, the flipped texture offset turns the glyph upright again.
int PolylineIcon::_fillVVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                                 Vector2 const& texelScale) const {
    Records const& records = _verticalRecords;
    std::size_t const n = std::min<std::size_t>(_count, records.size());
    auto const color = _color();
    for (std::size_t k = 0; k < n; ++k) {
        auto const& record = records[k];
        PointOnLine const& point = _glyphPoints[k];
        Vector2 const c(record.centerX + static_cast<float>(at.x), record.centerY + static_cast<float>(at.y));
        Vector3d const b(point.position.x, point.position.y, 0.0);
        Vector2d const d = point.direction;
        Vector3d const across = Vector3d(-d.y, d.x, 0.0) * (static_cast<double>(record.halfWidth) * _pixelScale);
        Vector3d const back = Vector3d(-d.x, -d.y, 0.0) * (static_cast<double>(record.halfHeight) * _pixelScale);
        Vector2 const u(_textureFlip.x * record.halfWidth, _textureFlip.y * record.halfHeight);
        LabelQuad quad{};
        quad[0].position = _screen(b - across + back);
        quad[0].texCoord = c - u;
        quad[1].position = _screen(b - across - back);
        quad[1].texCoord = Vector2(c.x - u.x, c.y + u.y);
        quad[2].position = _screen(b + across - back);
        quad[2].texCoord = c + u;
        quad[3].position = _screen(b + across + back);
        quad[3].texCoord = Vector2(c.x + u.x, c.y - u.y);
        for (auto& vertex : quad) {
            vertex.texCoord = vertex.texCoord * texelScale;
            vertex.color = color;
        }
        out->writeBuffer(quad.data(), static_cast<unsigned int>(sizeof(quad)));
    }
    return static_cast<int>(n);
}

}  // namespace varmo::geometry::label
