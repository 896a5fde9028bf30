#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace Json {
class Value;
}

namespace varmo::content::data {

// The common base of the panorama service's result records: an error code
// and the conversion of the service's photo positions (EPSG:5181 metres) to
// the engine's map coordinates.
class PanoramaResultBase : public base::object::ObjectBase<base::object::IObject> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    virtual void updateWithJsonValue(Json::Value const& value) = 0;
    virtual int getErrorCode() const { return _errorCode; }
    virtual void setErrorCode(int code) { _errorCode = code; }
    virtual void changeDataStringFormat() = 0;

    // (x, y) in EPSG:5181 to (x', y', 0) in EPSG:3857 through geographic
    // coordinates.
    static Vector3 photoXYto3857(double x, double y) {
        math::coords::GeoCoords2 geo{0.0, 0.0};
        geo.from5181(math::algebra::Vector2T<double, double>(x, y));
        auto const planar = geo.to3857();
        return {planar.x, planar.y, 0.0};
    }

private:
    int _errorCode = 0;
};

}  // namespace varmo::content::data
