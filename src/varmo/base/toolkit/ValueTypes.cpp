/*
 * Emits the member code of the size, point, rectangle and margin templates for the element types
 * listed, matching SizeT's extern declarations.
 */
#include "varmo/base/toolkit/MarginT.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"

namespace varmo::base::toolkit {

template class SizeT<unsigned int>;
template class SizeT<float>;
template class PointT<int>;
template class PointT<float>;
template class RectangleT<int>;
template class RectangleT<float>;
template class MarginT<int>;
template class MarginT<float>;

}  // namespace varmo::base::toolkit
