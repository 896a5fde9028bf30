/*
 * Instantiates both FlexiblePacker executors, matching the header's extern template declarations.
 */
#include "varmo/image/packer/PackExecutor.h"

namespace varmo::image::packer {

template class PackExecutor<FlexiblePacker>;
template class OrderedPackExecutor<FlexiblePacker>;

}  // namespace varmo::image::packer
