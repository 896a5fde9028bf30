#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/math/primitive/CircleT.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/math/primitive/OrientedBoxT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/math/primitive/SphereT.h"
#include "varmo/math/primitive/TriangleT.h"

namespace varmo::math::intersection {

// The intersection tests of the engine, all static. Picking, culling and
// label collision call them per object and per frame, so they are inline,
// allocate nothing and take no lock.
//
// Ray tests write distances along the ray in multiples of its direction and
// read planes as normal . p = distance; the frustum and plane tests read
// them as s(p) = normal . p + distance = 0, as the frustum builds them.
template <class T, class R>
class IntersectionT {
public:
    using Vector = algebra::Vector3T<T, R>;
    using Vector2 = algebra::Vector2T<T, R>;
    using Ray = RayT<T, R>;
    using Plane = primitive::PlaneT<T, R>;
    using Sphere = primitive::SphereT<T, R>;
    using Box = primitive::AxisAlignedBoxT<T, R>;
    using Box2 = primitive::AxisAlignedBox2T<T, R>;
    using OrientedBox = primitive::OrientedBoxT<T, R>;
    using Triangle = primitive::TriangleT<T, R>;
    using Frustum = primitive::FrustumT<T, R>;
    using Circle2 = primitive::CircleT<T, Vector2>;

    // Machine epsilon of T.
    static constexpr T EPS = std::numeric_limits<T>::epsilon();

    // The far limit pickers hand to the ranged box test. Each pick sets it
    // to the largest value before and after its query, and physics models
    // read it during the query: render thread only, no synchronisation.
    inline static T ClippingFar = std::numeric_limits<T>::max();

    // ---- Rays -------------------------------------------------------------

    // False (out = 0) when the ray runs parallel to the plane; otherwise the
    // distance, negative when the plane lies behind the origin.
    static bool Intersect(T* out, Ray const& ray, Plane const& plane) noexcept {
        T const den = plane.normal.dot(ray.direction);
        if (!(std::abs(den) >= EPS)) {
            *out = T(0);
            return false;
        }
        *out = (plane.distance - plane.normal.dot(ray.origin)) / den;
        return true;
    }
    // As above, true only for tMin <= distance <= tMax.
    static bool Intersect(T* out, Ray const& ray, Plane const& plane, T tMin, T tMax) noexcept {
        return Intersect(out, ray, plane) && tMin <= *out && *out <= tMax;
    }

    // True when the ray's line meets the sphere. out is the nearer root when
    // it is not negative, otherwise the absolute value of the farther one:
    // the exit distance from inside, and a positive distance even for a
    // sphere wholly behind the origin.
    static bool Intersect(T* out, Ray const& ray, Sphere const& sphere) noexcept {
        Quadratic const q(ray, sphere);
        if (!(q.disc >= T(0))) {
            *out = T(0);
            return false;
        }
        T const root = std::sqrt(q.disc);
        T const t1 = (-q.b - root) / (T(2) * q.a);
        T const t2 = (root - q.b) / (T(2) * q.a);
        *out = t1 >= T(0) ? std::abs(t1) : std::abs(t2);
        return true;
    }
    static bool Intersect(Ray const& ray, Sphere const& sphere) noexcept {
        return Quadratic(ray, sphere).disc >= T(0);
    }

    // Nearest entry through a face. An origin strictly inside gives 0 and
    // true; so does the box that holds everything, while the empty box is
    // never hit. Needs no updateRayProperties.
    static bool Intersect(T* out, Ray const& ray, Box const& box) noexcept {
        Vector const& o = ray.origin;
        if (box.min.x < o.x && o.x < box.max.x && box.min.y < o.y && o.y < box.max.y && box.min.z < o.z &&
            o.z < box.max.z) {
            *out = T(0);
            return true;
        }
        if (box == Box::Largest()) {
            *out = T(0);
            return true;
        }
        if (box == Box::Smallest()) {
            *out = T(0);
            return false;
        }
        Vector const& d = ray.direction;
        Nearest nearest;
        // A face counts only when the origin lies on it or outside it and
        // the ray heads toward it.
        if (o.x <= box.min.x && d.x > T(0)) {
            nearest.face((box.min.x - o.x) / d.x, o.y, d.y, box.min.y, box.max.y, o.z, d.z, box.min.z,
                         box.max.z);
        }
        if (o.x >= box.max.x && d.x < T(0)) {
            nearest.face((box.max.x - o.x) / d.x, o.y, d.y, box.min.y, box.max.y, o.z, d.z, box.min.z,
                         box.max.z);
        }
        if (o.y <= box.min.y && d.y > T(0)) {
            nearest.face((box.min.y - o.y) / d.y, o.x, d.x, box.min.x, box.max.x, o.z, d.z, box.min.z,
                         box.max.z);
        }
        if (o.y >= box.max.y && d.y < T(0)) {
            nearest.face((box.max.y - o.y) / d.y, o.x, d.x, box.min.x, box.max.x, o.z, d.z, box.min.z,
                         box.max.z);
        }
        if (o.z <= box.min.z && d.z > T(0)) {
            nearest.face((box.min.z - o.z) / d.z, o.x, d.x, box.min.x, box.max.x, o.y, d.y, box.min.y,
                         box.max.y);
        }
        if (o.z >= box.max.z && d.z < T(0)) {
            nearest.face((box.max.z - o.z) / d.z, o.x, d.x, box.min.x, box.max.x, o.y, d.y, box.min.y,
                         box.max.y);
        }
        *out = nearest.hit ? nearest.t : T(0);
        return nearest.hit;
    }

    // Slab test within [t0, t1], both inclusive; needs updateRayProperties.
    // On a hit, out is where the ray enters the box within the range:
    // the slab entry, or t0 when the ray is already inside at t0.
    static bool Intersect(T* out, Ray const& ray, Box const& box, T t0, T t1) noexcept {
        Vector const bounds[2] = {box.min, box.max};
        Vector const& o = ray.origin;
        Vector const& inv = ray.inverseDirection;
        T const txmin = (bounds[ray.sign[0] & 1].x - o.x) * inv.x;
        T const txmax = (bounds[ray.sign[3] & 1].x - o.x) * inv.x;
        T const tymin = (bounds[ray.sign[1] & 1].y - o.y) * inv.y;
        T const tymax = (bounds[ray.sign[4] & 1].y - o.y) * inv.y;
        T const tzmin = (bounds[ray.sign[2] & 1].z - o.z) * inv.z;
        T const tzmax = (bounds[ray.sign[5] & 1].z - o.z) * inv.z;
        if (txmin > tzmax || tzmin > txmax) {
            return false;
        }
        T tnear = txmin > tzmin ? txmin : tzmin;
        if (tnear > tymax) {
            return false;
        }
        T tfar = txmax < tzmax ? txmax : tzmax;
        if (tymin > tfar) {
            return false;
        }
        tnear = tymin > tnear ? tymin : tnear;
        tfar = tymax < tfar ? tymax : tfar;
        if (!(t0 <= tfar && tnear <= t1)) {
            return false;
        }
        *out = tnear > t0 ? tnear : t0;
        return true;
    }

    // The face test in the box's own frame: the ray is carried by the
    // inverse of the box transform (unit scale) and tested against the
    // axis-aligned box centre +- halfSize.
    static bool Intersect(T* out, Ray const& ray, OrientedBox const& box) noexcept {
        auto const inverse = box.orientation.inverseCopy();
        algebra::Matrix3T<T, R> const rotation = inverse.toMatrix3();
        Ray const local(rotation * ray.origin + rotation * -box.position, inverse * ray.direction);
        Box extent;
        extent.expand(box.center - box.halfSize);
        extent.expand(box.center + box.halfSize);
        return Intersect(out, local, extent);
    }

    // Triangle a, b, c with a given normal. A ray travelling along the
    // normal hits the back (allowed by negativeSide), against it the front
    // (allowed by positiveSide); a ray parallel to the plane never hits.
    // out is the distance on a hit, 0 otherwise.
    static bool Intersect(T* out, Ray const& ray, Vector const& a, Vector const& b, Vector const& c,
                          Vector const& normal, bool negativeSide, bool positiveSide) noexcept {
        T const den = normal.dot(ray.direction);
        bool allowed = false;
        if (den > EPS) {
            allowed = negativeSide;
        } else if (den < -EPS) {
            allowed = positiveSide;
        }
        T const t = allowed ? normal.dot(a - ray.origin) / den : T(0);
        if (!allowed || !(t >= T(0))) {
            *out = T(0);
            return false;
        }
        // Project onto the coordinate plane where the triangle is largest.
        T const nx = std::abs(normal.x);
        T const ny = std::abs(normal.y);
        T const nz = std::abs(normal.z);
        Projection const axes = ny > nz && ny > nx    ? Projection::XZ
                                : ny <= nz && nz > nx ? Projection::YX
                                                      : Projection::YZ;
        Vector2 const pa = project(a, axes);
        Vector2 const pb = project(b, axes);
        Vector2 const pc = project(c, axes);
        Vector2 const ph = project(ray.direction * t + ray.origin, axes);
        T const x1 = pb.x - pa.x;
        T const y1 = pb.y - pa.y;
        T const x2 = pc.x - pa.x;
        T const y2 = pc.y - pa.y;
        T const x0 = ph.x - pa.x;
        T const y0 = ph.y - pa.y;
        T const alpha = x0 * y2 - x2 * y0;
        T const beta = x1 * y0 - x0 * y1;
        T const area = x1 * y2 - x2 * y1;
        T const tolerance = -EPS * area;
        bool const inside = area > T(0)
                                ? alpha >= tolerance && beta >= tolerance && alpha + beta <= area - tolerance
                                : alpha <= tolerance && beta <= tolerance && alpha + beta >= area - tolerance;
        *out = inside ? t : T(0);
        return inside;
    }
    // The same with the normal (b - a) x (c - a).
    static bool Intersect(T* out, Ray const& ray, Vector const& a, Vector const& b, Vector const& c,
                          bool negativeSide, bool positiveSide) noexcept {
        return Intersect(out, ray, a, b, c, (b - a).cross(c - a), negativeSide, positiveSide);
    }
    static bool Intersect(T* out, Ray const& ray, Triangle const& triangle, bool negativeSide,
                          bool positiveSide) noexcept {
        return Intersect(out, ray, triangle.vertex0, triangle.vertex1, triangle.vertex2, triangle.normal(),
                         negativeSide, positiveSide);
    }

    // One-sided triangle test (Moeller-Trumbore): only a triangle whose
    // vertices run counter-clockwise seen from the origin is hit. The
    // distance may be negative (a triangle behind the origin); on a miss
    // out keeps its value.
    static bool Intersect(T* out, Ray const& ray, Vector const& a, Vector const& b,
                          Vector const& c) noexcept {
        // Single precision takes the reciprocal and the three products in
        // double, so a small determinant is not lost to rounding.
        using W = std::conditional_t<std::is_same_v<T, float>, double, T>;
        Vector const e1 = b - a;
        Vector const e2 = c - a;
        Vector const p = ray.direction.cross(e2);
        W const inv = W(1) / W(e1.dot(p));
        if (!(inv >= W(0) && inv <= W(std::numeric_limits<T>::max()))) {
            return false;
        }
        Vector const s = ray.origin - a;
        T const u = T(W(s.dot(p)) * inv);
        if (!(u >= T(0) && u <= T(1))) {
            return false;
        }
        Vector const q = s.cross(e1);
        T const v = T(W(ray.direction.dot(q)) * inv);
        if (!(v >= T(0) && u + v <= T(1))) {
            return false;
        }
        *out = T(W(e2.dot(q)) * inv);
        return true;
    }

    // The ray's origin strictly inside the 2-D box (x and y; the direction
    // is not looked at).
    static constexpr bool Intersect(Box2 const& box, Ray const& ray) noexcept {
        return box.min.x < ray.origin.x && ray.origin.x < box.max.x && box.min.y < ray.origin.y &&
               ray.origin.y < box.max.y;
    }

    // ---- Frustum ---------------------------------------------------------

    // Visible unless wholly outside one plane; a sphere touching a plane from
    // outside is still visible. Largest() is always visible, Smallest() never.
    static bool Intersect(Frustum const& frustum, Sphere const& sphere) noexcept {
        if (sphere.radius == Sphere::Largest().radius && sphere.center == Sphere::Largest().center) {
            return true;
        }
        if (sphere.radius == Sphere::Smallest().radius && sphere.center == Sphere::Smallest().center) {
            return false;
        }
        for (Plane const& plane : frustum.planes) {
            if (plane.getDistance(sphere.center) < -sphere.radius) {
                return false;
            }
        }
        return true;
    }

    // Visible unless wholly on the negative side of one plane. The box that
    // holds everything is always visible, the empty box never.
    static bool Intersect(Frustum const& frustum, Box const& box) noexcept {
        if (box == Box::Largest()) {
            return true;
        }
        if (box == Box::Smallest()) {
            return false;
        }
        Vector const center = (box.min + box.max) * T(0.5);
        Vector const halfSize = (box.max - box.min) * T(0.5);
        for (Plane const& plane : frustum.planes) {
            if (plane.checkSide(center, halfSize) == primitive::PlaneSide::Negative) {
                return false;
            }
        }
        return true;
    }

    // Visible unless wholly outside one plane; all six planes are evaluated
    // without branching on each.
    static bool Intersect(Frustum const& frustum, OrientedBox const& box) noexcept {
        Vector const center = box.position + box.orientation * box.center;
        algebra::Matrix3T<T, R> const rotation = box.orientation.toMatrix3();
        Vector const axisX = rotation.getAxisX();
        Vector const axisY = rotation.getAxisY();
        Vector const axisZ = rotation.getAxisZ();
        bool outside = false;
        for (Plane const& plane : frustum.planes) {
            T const extent = std::abs(plane.normal.dot(axisX) * box.halfSize.x) +
                             std::abs(plane.normal.dot(axisY) * box.halfSize.y) +
                             std::abs(plane.normal.dot(axisZ) * box.halfSize.z);
            outside |= plane.getDistance(center) < -extent;
        }
        return !outside;
    }

    // The corners of a volume: false when all eight lie outside (s < 0) one
    // plane, true otherwise.
    static bool Intersect(Frustum const& frustum, std::array<Vector, 8> const& points) noexcept {
        for (Plane const& plane : frustum.planes) {
            bool allOutside = true;
            for (Vector const& p : points) {
                if (!(plane.getDistance(p) < T(0))) {
                    allOutside = false;
                    break;
                }
            }
            if (allOutside) {
                return false;
            }
        }
        return true;
    }

    // ---- Planes ----------------------------------------------------------

    // Where the whole line through point along direction crosses the plane;
    // false (out untouched) only when it runs exactly parallel.
    static bool Intersect(Vector* out, Plane const& plane, Vector const& point,
                          Vector const& direction) noexcept {
        T const g = plane.normal.dot(direction);
        if (g == T(0)) {
            return false;
        }
        T const t = -(plane.normal.dot(point) + plane.distance) / g;
        *out = point + direction * t;
        return true;
    }

    // The common line of two planes with unit normals: a point of it (the
    // one nearest the origin) and its direction normal1 x normal2, not
    // normalised. False, nothing written, for (nearly) parallel planes.
    static bool Intersect(Vector* outPoint, Vector* outDirection, Plane const& plane1,
                          Plane const& plane2) noexcept {
        Line line;
        if (!commonLine(line, plane1, plane2)) {
            return false;
        }
        *outPoint = line.point;
        *outDirection = line.direction;
        return true;
    }

    // The point the three planes share; false when two are (nearly)
    // parallel or the third runs along the line of the first two.
    static bool Intersect(Vector* out, Plane const& plane1, Plane const& plane2,
                          Plane const& plane3) noexcept {
        Line line;
        if (!commonLine(line, plane1, plane2)) {
            return false;
        }
        T const c = plane3.normal.dot(line.direction);
        if (c == T(0)) {
            return false;
        }
        T const w = -(plane3.normal.dot(line.point) + plane3.distance) / c;
        *out = line.point + line.direction * w;
        return true;
    }

    // ---- Plane figures ---------------------------------------------------

    // A coarse bounding-circle test: the box's circle is the one around the
    // origin that encloses it (getRadius), placed at the box centre. It
    // accepts far more than the exact overlap for boxes away from the origin.
    static bool Intersect(Box2 const& box, Circle2 const& circle) noexcept {
        T const r = box.getRadius() + circle.radius;
        return circle.center.distanceSquared(box.getCenter()) <= r * r;
    }

    // Circle against rectangle, strict: a circle that only touches the
    // rectangle does not overlap it.
    static constexpr bool Intersect(T centerX, T centerY, T radius, T minX, T minY, T maxX, T maxY) noexcept {
        T const qx = centerX < minX ? minX : (maxX < centerX ? maxX : centerX);
        T const qy = centerY < minY ? minY : (maxY < centerY ? maxY : centerY);
        T const dx = centerX - qx;
        T const dy = centerY - qy;
        return radius * radius > dx * dx + dy * dy;
    }

    // Rectangle against rectangle; touching borders overlap.
    static constexpr bool Intersect(T minX1, T minY1, T maxX1, T maxY1, T minX2, T minY2, T maxX2,
                                    T maxY2) noexcept {
        return minX1 <= maxX2 && minX2 <= maxX1 && minY1 <= maxY2 && minY2 <= maxY1;
    }

    // The crossing of the line through p1, p2 with the line through p3, p4;
    // (nearly) parallel lines give false with out = p4.
    static bool IntersectLineAndLine(Vector2* out, Vector2 const& p1, Vector2 const& p2, Vector2 const& p3,
                                     Vector2 const& p4) noexcept {
        T const d = denominator(p1, p2, p3, p4);
        if (!(std::abs(d) >= EPS)) {
            *out = p4;
            return false;
        }
        *out = crossing(d, p1, p2, p3, p4);
        return true;
    }

    // The crossing of the two lines, true when it lies on both segments
    // (each coordinate within the segment's range, 1e-7 of slack at the
    // ends). out is written even when the point lies off the segments;
    // (nearly) parallel segments give false with out = p1.
    static bool IntersectSegmentAndSegment(Vector2* out, Vector2 const& p1, Vector2 const& p2,
                                           Vector2 const& p3, Vector2 const& p4) noexcept {
        T const d = denominator(p1, p2, p3, p4);
        if (!(std::abs(d) >= EPS)) {
            *out = p1;
            return false;
        }
        Vector2 const p = crossing(d, p1, p2, p3, p4);
        *out = p;
        return inRange(p.x, p1.x, p2.x) && inRange(p.y, p1.y, p2.y) && inRange(p.x, p3.x, p4.x) &&
               inRange(p.y, p3.y, p4.y);
    }

    // True when the segments cross or an endpoint of one lies inside the
    // other (a T); false for segments that only share an endpoint and for
    // collinear ones, even overlapping.
    static constexpr bool IntersectSegmentAndSegment(Vector2 const& p1, Vector2 const& p2, Vector2 const& p3,
                                                     Vector2 const& p4) noexcept {
        T const a = side(p3, p1, p2) * side(p4, p1, p2);
        T const b = side(p1, p3, p4) * side(p2, p3, p4);
        return a <= T(0) && b <= T(0) && !(a == T(0) && b == T(0));
    }

private:
    struct Line {
        Vector point;
        Vector direction;
    };

    static bool commonLine(Line& line, Plane const& a, Plane const& b) noexcept {
        T const la = a.normal.length();
        T const lb = b.normal.length();
        T const k = a.normal.dot(b.normal);
        T const m = la * lb - k * k;
        if (!(std::abs(m) > EPS)) {
            return false;
        }
        line.direction = a.normal.cross(b.normal);
        line.point = a.normal * ((k * b.distance - lb * a.distance) / m) +
                     b.normal * ((k * a.distance - la * b.distance) / m);
        return true;
    }

    static constexpr T denominator(Vector2 const& p1, Vector2 const& p2, Vector2 const& p3,
                                   Vector2 const& p4) noexcept {
        return (p1.x - p2.x) * (p3.y - p4.y) - (p3.x - p4.x) * (p1.y - p2.y);
    }
    static constexpr Vector2 crossing(T d, Vector2 const& p1, Vector2 const& p2, Vector2 const& p3,
                                      Vector2 const& p4) noexcept {
        T const a = p1.x * p2.y - p2.x * p1.y;
        T const b = p3.x * p4.y - p4.x * p3.y;
        return Vector2(((p3.x - p4.x) * a - (p1.x - p2.x) * b) / d,
                       ((p3.y - p4.y) * a - (p1.y - p2.y) * b) / d);
    }
    // c lies in [min(e1, e2), max(e1, e2)], or within 1e-7 of either end.
    static constexpr bool inRange(T c, T e1, T e2) noexcept {
        T const lo = e1 < e2 ? e1 : e2;
        T const hi = e1 < e2 ? e2 : e1;
        constexpr T tolerance = algebra::detail::kEpsilon<T>;
        return algebra::detail::within(c, lo, tolerance) || algebra::detail::within(c, hi, tolerance) ||
               (lo < c && c < hi);
    }
    // (q - a) x (b - a): which side of the line a-b the point q lies on.
    static constexpr T side(Vector2 const& q, Vector2 const& a, Vector2 const& b) noexcept {
        return (q - a).cross(b - a);
    }

    enum class Projection { YZ, XZ, YX };

    static constexpr Vector2 project(Vector const& v, Projection axes) noexcept {
        switch (axes) {
            case Projection::XZ:
                return {v.x, v.z};
            case Projection::YX:
                return {v.y, v.x};
            default:
                return {v.y, v.z};
        }
    }

    // a t^2 + b t + c = 0 for the points of the ray on the sphere.
    struct Quadratic {
        T a;
        T b;
        T disc;

        constexpr Quadratic(Ray const& ray, Sphere const& sphere) noexcept
            : a(ray.direction.dot(ray.direction)), b(T(2) * ray.direction.dot(ray.origin - sphere.center)) {
            Vector const m = ray.origin - sphere.center;
            disc = b * b - T(4) * a * (m.dot(m) - sphere.radius * sphere.radius);
        }
    };

    // The nearest face hit so far; a later face wins only when strictly nearer.
    struct Nearest {
        T t{};
        bool hit = false;

        // A face at distance t of the axis being tested; the hit point must
        // lie within the box on the two other axes, bounds included.
        constexpr void face(T tFace, T ou, T du, T minU, T maxU, T ov, T dv, T minV, T maxV) noexcept {
            if (!(tFace >= T(0))) {
                return;
            }
            T const u = ou + tFace * du;
            T const v = ov + tFace * dv;
            if (u >= minU && u <= maxU && v >= minV && v <= maxV && (!hit || tFace < t)) {
                t = tFace;
                hit = true;
            }
        }
    };
};

extern template class IntersectionT<double, double>;
extern template class IntersectionT<float, float>;

}  // namespace varmo::math::intersection
