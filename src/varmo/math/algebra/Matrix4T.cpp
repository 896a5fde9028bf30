/*
 * Builds affine transforms, their inverses, look-at axes and projection matrices, and turns
 * matrices into text. The transform builders first reduce the orientation to a 3x3 matrix and then
 * share one fill helper per direction, so quaternion and matrix callers get the same element
 * layout. Every builder writes all sixteen elements through its result pointer, which must not be
 * null but may point to an unset matrix. The members defined here are instantiated at the end for
 * float and double.
 */
#include "varmo/math/algebra/Matrix4T.h"

#include <cmath>
#include <ostream>
#include <sstream>

namespace varmo::math::algebra {

namespace {

// Divides by the length unless the length lies within 1e-7 of zero.
template <class T, class R>
Vector3T<T, R> normalisedOrKept(Vector3T<T, R> const& v) {
    T const len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (detail::within(T(0), len, detail::kEpsilon<T>)) {
        return v;
    }
    return {v.x / len, v.y / len, v.z / len};
}

// Fills the affine inverse of a transform from the inverse rotation.
template <class T, class R>
void fillInverseTransform(Matrix4T<T, R>* result, Vector3T<T, R> const& position,
                          Matrix3T<T, R> const& inverseRotation, Vector3T<T, R> const& scale) {
    // Undoes the translation first and the rotation second; the scale is undone below. With scale
    // (2, 1, 1), no rotation and position (4, 0, 0), t.x is -4 and the stored translation is -4 *
    // 0.5 = -2, so x = 6 maps to 6 * 0.5 - 2 = 1, the value the forward transform sends to 2 * 1 +
    // 4 = 6.
    Vector3T<T, R> const t = inverseRotation * -position;
    // A zero scale component becomes an infinite factor here and spreads through its row.
    T const inverseScale[3] = {T(1) / scale.x, T(1) / scale.y, T(1) / scale.z};
    T const translation[3] = {t.x, t.y, t.z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The factor follows the row, not the column: S^-1 stands to the left of R^-1, so it
            // scales the rows. Scaling columns would be right only for uniform scale or special
            // rotations.
            result->m[4 * c + r] = inverseRotation.m[3 * c + r] * inverseScale[r];
        }
        result->m[12 + r] = translation[r] * inverseScale[r];
        // Here r counts columns: this clears the bottom row of columns 0 to 2.
        result->m[4 * r + 3] = T(0);
    }
    result->m[15] = T(1);
}

// Fills the forward transform. Multiplying each rotation column by its own scale component gives R
// * S, so the scale acts along the object's axes before the rotation.
template <class T, class R>
void fillTransform(Matrix4T<T, R>* result, Vector3T<T, R> const& position, Matrix3T<T, R> const& rotation,
                   Vector3T<T, R> const& scale) {
    result->setAxes(rotation.getAxisX() * scale.x, rotation.getAxisY() * scale.y,
                    rotation.getAxisZ() * scale.z);
    // Also sets m[15] to 1, which completes the bottom row that setAxes has zeroed for columns 0
    // to 2.
    result->setTranslation(position);
}

}  // namespace

template <class T, class R>
Matrix4T<T, R> Matrix4T<T, R>::inverseAffineCopy() const noexcept {
    // Cofactors of the 3x3 block, without the singular test of Matrix3T.
    Matrix3T<T, R> const b = getRotation();
    // The minus signs of the odd positions are already folded into the order of the products, so
    // no sign is applied later. b.m is stored by columns: b.m[7] is row 1, column 2.
    T const c00 = b.m[4] * b.m[8] - b.m[7] * b.m[5];
    T const c01 = b.m[7] * b.m[2] - b.m[1] * b.m[8];
    T const c02 = b.m[1] * b.m[5] - b.m[4] * b.m[2];
    T const c10 = b.m[6] * b.m[5] - b.m[3] * b.m[8];
    T const c11 = b.m[0] * b.m[8] - b.m[6] * b.m[2];
    T const c12 = b.m[3] * b.m[2] - b.m[0] * b.m[5];
    T const c20 = b.m[3] * b.m[7] - b.m[6] * b.m[4];
    T const c21 = b.m[6] * b.m[1] - b.m[0] * b.m[7];
    T const c22 = b.m[0] * b.m[4] - b.m[3] * b.m[1];
    // Expands the determinant along row 0, whose elements are b.m[0], b.m[3] and b.m[6]. A zero
    // determinant makes inv infinite.
    T const inv = T(1) / (b.m[0] * c00 + b.m[3] * c01 + b.m[6] * c02);
    // The constructor takes rows, so listing c00, c10, c20 first transposes the cofactors, as the
    // inverse requires.
    Matrix3T<T, R> const bi(c00 * inv, c10 * inv, c20 * inv, c01 * inv, c11 * inv, c21 * inv, c02 * inv,
                            c12 * inv, c22 * inv);
    Vector3T<T, R> const t = -(bi * getTranslation());
    // Starts from a copy so that the bottom row survives. The translation is then written element
    // by element because setTranslation would overwrite m[15].
    Matrix4T r = *this;
    r.pullMatrix3(bi);
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

template <class T, class R>
void Matrix4T<T, R>::BuildTransform(Matrix4T* result, Vector3T<T, R> const& position,
                                    QuaternionT<T, R> const& orientation,
                                    Vector3T<T, R> const& scale) noexcept {
    // The conversion does not normalise, so the orientation must have unit length to give a pure
    // rotation.
    Matrix3T<T, R> rotation;
    Matrix3T<T, R>::ToMatrix3(&rotation, orientation);
    fillTransform(result, position, rotation, scale);
}

template <class T, class R>
void Matrix4T<T, R>::BuildTransform(Matrix4T* result, Vector3T<T, R> const& position,
                                    Matrix3T<T, R> const& orientation, Vector3T<T, R> const& scale) noexcept {
    fillTransform(result, position, orientation, scale);
}

template <class T, class R>
void Matrix4T<T, R>::BuildInverseTransform(Matrix4T* result, Vector3T<T, R> const& position,
                                           QuaternionT<T, R> const& orientation,
                                           Vector3T<T, R> const& scale) noexcept {
    // Inverting the quaternion gives the inverse rotation matrix only for unit length. A zero
    // quaternion inverts to the identity and so adds no rotation.
    fillInverseTransform(result, position, orientation.inverseCopy().toMatrix3(), scale);
}

template <class T, class R>
void Matrix4T<T, R>::BuildInverseTransform(Matrix4T* result, Vector3T<T, R> const& position,
                                           Matrix3T<T, R> const& orientation,
                                           Vector3T<T, R> const& scale) noexcept {
    fillInverseTransform(result, position, orientation.inverseCopy(), scale);
}

template <class T, class R>
void Matrix4T<T, R>::BuildLookAt(Matrix4T* result, Vector3T<T, R> const& eye, Vector3T<T, R> const& target,
                                 Vector3T<T, R> const& up) noexcept {
    // For eye (0, 0, 5), target at the origin and up (0, 1, 0), z is (0, 0, 1), x is (1, 0, 0) and
    // y is (0, 1, 0). If up is parallel to z, x stays near zero and y with it, so the axes no
    // longer span space.
    Vector3T<T, R> const z = normalisedOrKept(eye - target);
    Vector3T<T, R> const x = normalisedOrKept(up.cross(z));
    Vector3T<T, R> const y = normalisedOrKept(z.cross(x));
    result->setAxes(x, y, z);
    result->setTranslation(-eye);
}

template <class T, class R>
void Matrix4T<T, R>::BuildPerspectiveProjection(Matrix4T* result, T fovY, T aspect, T nearDistance,
                                                T farDistance) noexcept {
    // The angle is in radians. The bottom row puts -z into w, and near and far must differ. With
    // near 1 and far 3, row 2 is (0, 0, -2, -3): z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 =
    // 1.
    T const t = std::tan(fovY / T(2));
    T const depth = farDistance - nearDistance;
    *result =
        Matrix4T(T(1) / (aspect * t), 0, 0, 0,                                                             //
                 0, T(1) / t, 0, 0,                                                                        //
                 0, 0, -(nearDistance + farDistance) / depth, -T(2) * farDistance * nearDistance / depth,  //
                 0, 0, T(-1), 0);
}

template <class T, class R>
void Matrix4T<T, R>::BuildPerspectiveProjectionUsingFovX(Matrix4T* result, T fovX, T aspect, T nearDistance,
                                                         T farDistance) noexcept {
    // With a right angle and aspect 2 the x scale is 1 and the y scale 0.5, the reverse of
    // BuildPerspectiveProjection.
    T const t = std::tan(fovX / T(2));
    T const depth = farDistance - nearDistance;
    *result =
        Matrix4T(T(1) / t, 0, 0, 0,                                                                        //
                 0, T(1) / (aspect * t), 0, 0,                                                             //
                 0, 0, -(nearDistance + farDistance) / depth, -T(2) * farDistance * nearDistance / depth,  //
                 0, 0, T(-1), 0);
}

template <class T, class R>
void Matrix4T<T, R>::BuildOrthogonalProjection(Matrix4T* result, T width, T height, T nearDistance,
                                               T farDistance) noexcept {
    // With near 1 and far 3, row 2 is (0, 0, -1, -2), so z = -1 gives -1 and z = -3 gives 1. The
    // bottom row leaves w at 1, so size does not depend on depth.
    T const depth = farDistance - nearDistance;
    *result = Matrix4T(T(2) / width, 0, 0, 0,                                       //
                       0, T(2) / height, 0, 0,                                      //
                       0, 0, T(-2) / depth, -(nearDistance + farDistance) / depth,  //
                       0, 0, 0, T(1));
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, Matrix4T<T, R> const& m) {
    os << "[( ";
    for (int r = 0; r < 4; ++r) {
        // The opening text already holds the first row's bracket.
        if (r > 0) {
            os << "(";
        }
        // Steps by four to read across a row of the column-wise storage.
        os << m.m[r] << "," << m.m[4 + r] << "," << m.m[8 + r] << "," << m.m[12 + r];
        os << (r < 3 ? ")" : " )]");
    }
    return os;
}

template <class T, class R>
std::string Matrix4T<T, R>::toString() const {
    // A new stream prints six significant digits by default, so the text may lose precision.
    std::ostringstream os;
    os << *this;
    return os.str();
}

template class Matrix4T<double, double>;
template class Matrix4T<float, float>;
// Instantiating the class does not cover this free function template, so it needs its own lines.
template std::ostream& operator<<(std::ostream&, Matrix4T<double, double> const&);
template std::ostream& operator<<(std::ostream&, Matrix4T<float, float> const&);

}  // namespace varmo::math::algebra
