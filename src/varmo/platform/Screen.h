#pragma once

namespace varmo::platform {

// The main screen as the host describes it. A headless host keeps the
// defaults; a windowed host sets the values of the display its window is on.
struct Screen {
    double scale = 1.0;               // pixels per point
    int maximumFramesPerSecond = 60;  // the display's refresh rate
    double pixelsPerInch = 0.0;       // 0 when unknown

    bool operator==(Screen const&) const = default;

    static Screen main();
    // Values the display cannot have are replaced: a scale that is not a
    // positive number becomes 1, a refresh rate of 0 or less becomes 60 and a
    // density that is not a non-negative number becomes 0.
    static void setMain(Screen screen);
};

}  // namespace varmo::platform
