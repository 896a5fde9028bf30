#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/geometry/font/FontManager.h"

namespace varmo::test::font {

// A test engine over a temp asset root holding the two default fonts (a
// Debian font as the default, the colour test font as the emoji font) and a
// temp caches folder.
class FontManagerFixture {
public:
    explicit FontManagerFixture(bool withDefaultFont = true);

    std::shared_ptr<geometry::font::FontManager> makeManager(std::string const& remoteLocation = "http://127.0.0.1:9",
                                                             std::uint32_t maxFaces = 8);
    // Runs frames until `done` holds; false when it did not within the limit.
    bool runFramesUntil(std::function<bool()> const& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

    ScopedTempDir assets{"varmo-font-assets"};
    ScopedTempDir cache{"varmo-font-cache"};
    std::unique_ptr<TestEngine> engine;
};

}  // namespace varmo::test::font
