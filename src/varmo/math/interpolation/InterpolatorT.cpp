/*
 * Compiles the interpolator once for scalars, vectors and Euler angles, in double and float,
 * matching the extern template declarations of the header. A pair declared extern there needs its
 * instantiation here, or its users may fail to link.
 */
#include "varmo/math/interpolation/InterpolatorT.h"

namespace varmo::math::interpolation {

template class InterpolatorT<double, double>;
template class InterpolatorT<float, float>;
template class InterpolatorT<double, algebra::Vector2T<double, double>>;
template class InterpolatorT<float, algebra::Vector2T<float, float>>;
template class InterpolatorT<double, algebra::Vector3T<double, double>>;
template class InterpolatorT<float, algebra::Vector3T<float, float>>;
template class InterpolatorT<double, algebra::Vector4T<double, double>>;
template class InterpolatorT<float, algebra::Vector4T<float, float>>;
template class InterpolatorT<double, algebra::EulerAngleT<double, double>>;
template class InterpolatorT<float, algebra::EulerAngleT<float, float>>;

}  // namespace varmo::math::interpolation
