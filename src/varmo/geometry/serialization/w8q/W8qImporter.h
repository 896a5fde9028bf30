#pragma once

#include <memory>
#include <string>

#include "varmo/geometry/serialization/ImporterBase.h"
#include "varmo/geometry/serialization/w8q/ChunkOption.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::geometry::style {
class IStylesSet;
class ILabelStylesSet;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization::w8q {

// Reads one tile: "W8", version, kind (10 vector, 20 vector mesh, 30 raster
// mesh), a reserved byte, the coordinate type (1 int8, 2 int16, 5 float),
// then the kind's chunk group.
//
// Made on the render thread by the tile reader; import runs on a content
// worker. Everything the import needs of the view (the tile centre, the
// level's scale, the styles set of the name) is resolved here, on the render
// thread, because the render thread may replace the terrain or add styles
// sets while the worker runs.
class W8qImporter : public ImporterBase {
public:
    W8qImporter(view::IRenderView const& view, scene::terrain::TileKey const& key, std::string name);

    std::string const& getName() const { return _name; }
    scene::terrain::TileKey const& getTileKey() const { return _key; }

protected:
    std::shared_ptr<IShapeData> _doImport(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<base::io::Uri> const& uri) override;
    std::string _describe() const override;

private:
    std::shared_ptr<IShapeData> _makeVector(base::container::ByteArray* bytes, ChunkOption const& option);
    std::shared_ptr<IShapeData> _makeVectorMesh(base::container::ByteArray* bytes, ChunkOption const& option);
    std::shared_ptr<IShapeData> _makeRasterMesh(base::container::ByteArray* bytes, ChunkOption const& option);
    // A kind or coordinate type this reader does not know: one log line and
    // no shape data.
    std::shared_ptr<IShapeData> _refuse(char const* field, unsigned value) const;

    view::IRenderView const* _view;
    scene::terrain::TileKey _key;
    std::string _name;
    // The address the bytes came from, for the log; empty when not given.
    std::string _address;
    // Resolved at construction.
    bool _placed = false;
    ChunkOption::Vector3 _center = ChunkOption::Vector3::Zero();
    double _levelScale = 1.0;
    std::shared_ptr<style::IStylesSet> _styles;
    // The label style manager is the render thread's; its set is looked up
    // here, not by the chunks on the worker.
    std::shared_ptr<style::ILabelStylesSet> _labelStyles;
};

}  // namespace varmo::geometry::serialization::w8q
