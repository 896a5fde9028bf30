/*
 * Turns a tool code into a flag; an unlisted code clears it.
 */
#include "varmo/scene/panorama/PanoramaInfo.h"

namespace varmo::scene::panorama {

void PanoramaInfo::setShotTool(std::string const& tool) {
    _shotTool = tool == "102" || tool == "200" || tool == "202";
}

}  // namespace varmo::scene::panorama
