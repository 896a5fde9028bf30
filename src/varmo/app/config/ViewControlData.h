#pragma once

#include <set>
#include <string>

namespace varmo::app::config {

// What a view-information document says about the whole view: the label
// languages it offers, whether its map objects may be picked and whether the
// logo is shown. Shared by copy with the configurations of the view.
struct ViewControlData {
    std::set<std::string> languages;
    bool clickable = true;
    bool displayLogo = false;
};

}  // namespace varmo::app::config
