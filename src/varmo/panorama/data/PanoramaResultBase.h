#pragma once

#include <functional>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/panorama/data/IPanoramaResult.h"

namespace varmo::panorama::data {

// The common base of the panorama service's result records: an error code,
// the conversion of the service's photo positions (EPSG:5181 metres) to the
// engine's map coordinates, and the reading of document members.
//
// The documents come from the network. A member holding an array or an
// object where a text or a number belongs counts as missing, and so does a
// number that is not finite: the field keeps its default.
class PanoramaResultBase : public base::object::ObjectBase<IPanoramaResult> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    int getErrorCode() const override { return _errorCode; }
    void setErrorCode(int code) override { _errorCode = code; }
    void changeDataStringFormat() override {}

    // (x, y) in EPSG:5181 to (x', y', 0) in EPSG:3857 through geographic
    // coordinates.
    static Vector3 photoXYto3857(double x, double y) {
        math::coords::GeoCoords2 geo{0.0, 0.0};
        geo.from5181(math::algebra::Vector2T<double, double>(x, y));
        auto const planar = geo.to3857();
        return {planar.x, planar.y, 0.0};
    }

    // "2019-05-13 11:20:31" (split at spaces, hyphens and full stops) becomes
    // "2019.05"; a date of fewer than two parts stays as it is.
    static std::string FormatShotDate(std::string const& date);

protected:
    // Scalars are read as text whether the document wrote a string or a
    // number (null reads as the empty text). False, leaving `out` alone, when
    // `object` is no object, the member is missing or it is no scalar.
    static bool _readText(Json::Value const& object, const char* key, std::string* out);
    // The member's text as a number.
    static bool _readDouble(Json::Value const& object, const char* key, double* out);
    // Calls `visit` with each object element of the member, in order, when
    // the member is an array; anything else (and any element that is no
    // object) counts as absent.
    static void _forEachObject(Json::Value const& object, const char* key,
                               std::function<void(Json::Value const&)> const& visit);
    // Reads "img_path"; one error line naming the record kind
    // ("panorama/content/data/...") when it is there but empty.
    static void _readImagePath(Json::Value const& object, std::string* out, const char* source);

private:
    int _errorCode = 0;
};

}  // namespace varmo::panorama::data
