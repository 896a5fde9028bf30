/*
 * Runs a subclass's decoding step, storing what it returns and turning anything it throws into a
 * log line.
 */
#include "varmo/geometry/serialization/ImporterBase.h"

#include <exception>

#include "varmo/common/Log.h"
#include "varmo/geometry/serialization/IShapeData.h"

namespace varmo::geometry::serialization {

void ImporterBase::import(std::shared_ptr<base::container::ByteArray> const& bytes,
                          std::shared_ptr<base::io::Uri> const& uri) {
    try {
        // A throw skips this assignment, whereas a null result is stored and replaces the earlier
        // shape data.
        _shapeData = _doImport(bytes, uri);
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "fail to import %s: %s", _describe().c_str(), e.what());
    } catch (...) {
        common::log2Error(common::kTagCore, "fail to import %s: unknown failure", _describe().c_str());
    }
}

}  // namespace varmo::geometry::serialization
