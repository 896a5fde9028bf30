/*
 * Builds a tile's grid shape from the stored option and the view's styles alone. The read method
 * passes control to _makeGrid, which gives an empty pointer or throws when it cannot build, and
 * turns both results into the null shape, so a caller with a callback is answered once, within the
 * call. _makeGrid finds its styles before it builds anything, then strokes the edges around the
 * tile's centre in scaled-down units, adds the label and lets the vector data builder make the
 * shape. The readers of the process share one label counter.
 */
#include "varmo/geometry/reader/FlatTileGridTypeReaderToShape.h"

#include <exception>
#include <tuple>
#include <utility>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::reader {

namespace {

// A local static, so it exists from the first use on. It is atomic, so two labels cannot draw the
// same number, whichever reader makes them.
std::atomic<int>& labelCounter() {
    static std::atomic<int> counter{0};
    return counter;
}

using Builder = geometry::builder::VectorDataBuilder<float>;

// The group's styles of that name, or empty when the group does not have it:
// the sets hand out their fallback groups for unknown names, which would
// draw the grid with some other document's look.
std::shared_ptr<geometry::style::IStyles> namedStyles(geometry::IGeometryManager const& geometry,
                                                      std::string const& group, std::string const& name) {
    auto const& styles = geometry.getStyleManager();
    auto const set = styles ? styles->getStylesSet(group) : nullptr;
    auto found = set ? set->getStyles(name) : nullptr;
    // Comparing the name is what uncovers a fallback group: the set returned something, but not
    // what was asked for.
    if (!found || found->getName() != name) {
        return nullptr;
    }
    return found;
}

// Same name check as in namedStyles, but this goes on to entry 1 and asks hasStyle for it first.
// For the line style the caller fetches entry 1 itself and tests the result.
std::shared_ptr<geometry::style::ILabelStyle> namedLabelStyle(geometry::IGeometryManager const& geometry,
                                                              std::string const& group,
                                                              std::string const& name) {
    auto const& styles = geometry.getLabelStyleManager();
    auto const set = styles ? styles->getStylesSet(group) : nullptr;
    auto const found = set ? set->getStyles(name) : nullptr;
    if (!found || found->getName() != name || !found->hasStyle(1)) {
        return nullptr;
    }
    return found->getStyle(1);
}

}  // namespace

// The null shape is made once here and handed out for each tile that fails, until release drops
// it.
FlatTileGridTypeReaderToShape::FlatTileGridTypeReaderToShape(view::IRenderView* renderView,
                                                             content::ContentType const& contentType,
                                                             std::string lineStyleName,
                                                             std::string labelStyleName)
    : content::reader::TypeReaderBase(contentType),
      _renderView(renderView),
      _nullData(geometry::serialization::PrimitiveData::MakeEmptyShape(renderView)),
      _lineStyleName(std::move(lineStyleName)),
      _labelStyleName(std::move(labelStyleName)),
      _vertexLayout(graphics::buffer::VertexComponentPreset::GetDFVertex()) {}

FlatTileGridTypeReaderToShape::~FlatTileGridTypeReaderToShape() = default;

int FlatTileGridTypeReaderToShape::GetLabelCounter() {
    return labelCounter().load();
}

void FlatTileGridTypeReaderToShape::read(std::shared_ptr<base::container::ByteArray> const&,
                                         std::shared_ptr<base::command::ICommand> const&,
                                         std::shared_ptr<Callback> const& callback) {
    // Without a receiver nothing is built, so no label number is used up either.
    if (!callback || !*callback) {
        return;
    }
    std::shared_ptr<scene::node::shape::IShape> shape;
    try {
        shape = _makeGrid();
    } catch (std::exception const& e) {
        // A level the tile system does not have, or a style that cannot
        // give the level's look.
        common::log2Error(common::kTagCore, "tile grid: no shape for the tile: %s", e.what());
    }
    // The callback runs outside the try block: an exception thrown by the receiver is not logged
    // as a grid failure and does not lead to a second answer with the null shape.
    if (shape) {
        (*callback)(shape);
    } else {
        (*callback)(_nullData);
    }
}

std::shared_ptr<scene::node::shape::IShape> FlatTileGridTypeReaderToShape::_makeGrid() const {
    // The one failure without a log line: the reader has been released, or no option has been set.
    if (_renderView == nullptr || !_option) {
        return nullptr;
    }
    auto const& sceneManager = _renderView->getSceneManager();
    auto const& geometryManager = _renderView->getGeometryManager();
    auto const terrain = sceneManager ? sceneManager->getTerrain() : nullptr;
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (!tiles || !geometryManager) {
        common::log2Error(common::kTagCore, "tile grid: the view has no tile system or geometry manager");
        return nullptr;
    }
    auto const key = _option->tileKey;
    std::string const& group = _option->group;

    // Both styles are looked up before the counter is touched, so a tile that lacks one returns
    // without taking a label number.
    auto const lineStyles = namedStyles(*geometryManager, group, _lineStyleName);
    auto const lineStyle = lineStyles ? lineStyles->getStyle(1) : nullptr;
    if (!lineStyle) {
        common::log2Error(common::kTagCore, "tile grid: no line style \"%s\" in the styles set \"%s\"",
                          _lineStyleName.c_str(), group.c_str());
        return nullptr;
    }
    auto const labelStyle = namedLabelStyle(*geometryManager, group, _labelStyleName);
    if (!labelStyle) {
        common::log2Error(common::kTagCore, "tile grid: no label style \"%s\" in the label styles set \"%s\"",
                          _labelStyleName.c_str(), group.c_str());
        return nullptr;
    }

    // The first part of the key is the level. An exception from here ends in the catch block of
    // read.
    auto const& level = tiles->getTileInfoPerLevel(std::get<0>(key));
    double const c = level.scale;
    auto const centre = tiles->getTileCenter(key);
    // The left edge, then the top edge, in units the shape's scale c turns
    // into map units.
    auto const q = static_cast<float>(level.tileSize / 2.0 / c);

    geometry::builder::VectorDataT<float> data;
    // The style manager is not null at this point, since the line style above was found through
    // it.
    data.stylesSet = geometryManager->getStyleManager()->getStylesSet(group);
    data.vertexLayout = _vertexLayout;
    data.tileKey = key;
    geometry::builder::PolylineDataT<float> edge;
    // Offsets from the tile's centre: lower left, upper left, upper right. With a tile size of
    // 1000 and c = 2, q is 250, and the shape's scale brings it back to 500, half the tile.
    edge.points = {{-q, -q}, {-q, q}, {q, q}};
    edge.style = lineStyle;
    edge.scale = static_cast<float>(c);
    edge.capFlags = 3;
    Builder::BufferList strokes;
    Builder::BufferList bodies;
    Builder::FillPolyline(&strokes, &bodies, edge);
    // Strokes and bodies end up in one list under the line style's name, the strokes first.
    auto& buffers = data.buffers[_lineStyleName];
    buffers = std::move(strokes);
    buffers.insert(buffers.end(), bodies.begin(), bodies.end());

    auto labels = geometry::factory::LabelFactory::CreateLabels();
    geometry::label::PointLabelData record;
    // fetch_add returns the value before the addition, so the first label gets number 0 and
    // GetLabelCounter then reports 1.
    int const number = labelCounter().fetch_add(1);
    record.data.id = std::to_string(number);
    // The cast cuts off the fraction, so the score rises by one per hundred labels: numbers 0 to
    // 98 give 0, number 99 gives 1, number 250 gives 2.
    record.data.score = static_cast<std::int64_t>((number + 1) * 0.01);
    // The key text is also the label's name, so a pick or a log tells the tile.
    record.data.name = tiles->toString(key);
    record.textLines.push_back({record.data.name, 0});
    // The label takes the centre's own coordinates, unlike the edge points, which are offsets from
    // it.
    record.position = {centre.x, centre.y, 0.0, 0.0};
    labels->labels.push_back(
        geometry::builder::PointLabelBuilder::BuildLabel(*_renderView, record, labelStyle->getData(0)));
    labels->groups.emplace_back(_labelStyleName, 0, 1);
    data.labels[_labelStyleName] = labels;

    auto const shapeData = Builder::BuildVectorData(data);
    // Undoes the division by c in q, and must use the same c or the edges of neighbouring tiles
    // would no longer meet. Scale and position are set before toShape makes the shape from this
    // data.
    shapeData->setScale({c, c, 1.0});
    shapeData->setPosition(centre);
    return shapeData->toShape(sceneManager.get(), _renderView->getGraphicsDevice(), geometryManager.get());
}

// A read after this finds no view and no null shape, so its callback gets an empty pointer.
void FlatTileGridTypeReaderToShape::release() {
    content::reader::TypeReaderBase::release();
    _renderView = nullptr;
    _nullData.reset();
}

}  // namespace varmo::geometry::reader
