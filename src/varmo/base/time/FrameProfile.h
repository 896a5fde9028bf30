#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace varmo::base::time {

// The render thread's steps of one frame, in the order they run.
enum class FrameStage : std::uint8_t {
    Commands,          // input and API commands, the update event
    SceneUpdate,       // camera, tile system and layers brought up to date
    ContentDelivery,   // finished content handed over: tile shapes made and their buffers uploaded
    Collection,        // the scene's renderables gathered for the passes
    LabelPlacement,    // labels gathered, sorted and placed against each other
    LabelBuilding,     // label vertices built and uploaded, label renderables gathered
    Passes,            // the technique's passes: parameters, state, draws
    Other,             // frame events and what runs between the steps above
    Count
};

char const* frameStageName(FrameStage stage);

inline constexpr std::size_t kFrameStageCount = static_cast<std::size_t>(FrameStage::Count);

// Where a frame's render-thread time goes and what it asks of the GL driver,
// summed over the frames since the counters were switched on. Off by
// default: then every hook below is one relaxed load and a branch. The
// driver-side figures need the rendering context to be made while the
// counters are on (it chooses its table of driver entry points once).
//
// Stage times are the render thread's CPU time (its thread clock, read at
// each stage change); the time inside driver calls is the same clock read
// around each call in which the driver does its work (draws, uploads,
// clears, flushes, read-back, shader builds), also counted inside the stage
// that made the call. State calls are counted but not timed: the clock is a
// system call, dearer than most of them. The swap of the finished frame
// happens in the host, outside every stage.
class FrameProfile {
public:
    struct Totals {
        std::uint64_t frames = 0;       // frames begun (drawn or not)
        std::uint64_t drawnFrames = 0;  // frames that drew a view
        std::array<std::uint64_t, kFrameStageCount> stageCpuNs{};
        std::array<std::uint64_t, kFrameStageCount> stageGlNs{};
        std::uint64_t glNs = 0;
        std::uint64_t glCalls = 0;
        std::uint64_t draws = 0;
        std::uint64_t indices = 0;
        std::uint64_t bufferBytes = 0;   // data handed to glBufferData / glBufferSubData
        std::uint64_t textureBytes = 0;  // pixels handed to glTexImage2D / glTexSubImage2D
        // The two above by the stage that asked for them (uploads outside a
        // frame, or from another thread, under Other).
        std::array<std::uint64_t, kFrameStageCount> stageBufferBytes{};
        std::array<std::uint64_t, kFrameStageCount> stageTextureBytes{};

        std::uint64_t cpuNs() const;
        // This minus an earlier snapshot.
        Totals since(Totals const& earlier) const;
    };

    static bool enabled() noexcept { return enabled_.load(std::memory_order_relaxed); }
    // Switches the counters on or off; switching on clears them.
    static void setEnabled(bool on);
    static Totals snapshot();

    // The render thread's frame starts (the stage is Commands) and ends.
    static void frameBegins() noexcept {
        if (enabled()) {
            beginFrame();
        }
    }
    static void frameEnds(bool drawn) noexcept {
        if (enabled()) {
            endFrame(drawn);
        }
    }
    // The frame's thread moves on to `stage`; calls from other threads and
    // outside a frame are ignored.
    static void enter(FrameStage stage) noexcept {
        if (enabled()) {
            switchStage(stage);
        }
    }

    // The driver table's hooks (only the profiling table calls them): one
    // call, and the CPU time it took when timed.
    static void noteGlCall(std::uint64_t ns) noexcept;
    // Reading the thread's clock is a system call, on a virtual machine
    // dearer than many a small draw, and a frame makes hundreds of draws: so
    // on the frame's thread one draw in kDrawSampleStride is timed and
    // counted for that many. The timed one moves on by one each frame, so a
    // path that repeats its draws over as many frames times each of them.
    // Elsewhere every draw is timed. Answers the weight of this draw's time:
    // 0 when it is not timed.
    static constexpr std::uint64_t kDrawSampleStride = 8;
    static std::uint64_t drawTimeWeight() noexcept;
    // The CPU time of a timed call begun at `began` (a threadCpuNs()
    // reading), less what reading the clock itself adds to such a span,
    // measured when the counters are switched on: weighted by the stride,
    // that cost would otherwise count as the driver's eight times over.
    static std::uint64_t timedSince(std::uint64_t began) noexcept;
    // The calling thread's CPU time so far.
    static std::uint64_t threadCpuNs() noexcept;
    static void noteDraw(std::uint64_t indices) noexcept;
    static void noteBufferBytes(std::uint64_t bytes) noexcept;
    static void noteTextureBytes(std::uint64_t bytes) noexcept;

    // Where the GL work comes from, by the name of the collection a pass
    // draws (a tile sub-layer, the label manager's, ...): its draws and
    // indices, the share of the screen its meshes' ground extents cover
    // (summed, so 1.0 is one screen: an upper bound of the fragments its
    // fills shade per screen pixel), and by a tile layer's name the tiles it
    // handed over by level and the stand-ins for loading tiles.
    static constexpr int kTileLevels = 24;
    struct LayerTotals {
        std::uint64_t draws = 0;
        std::uint64_t indices = 0;
        double screens = 0.0;
        std::array<std::uint64_t, kTileLevels> tiles{};
        std::uint64_t standIns = 0;
    };
    using LayerTable = std::map<std::string, LayerTotals, std::less<>>;
    // The passes draw `name`'s collection until the next call; an empty
    // name ends it.
    static void drawLayer(std::string_view name) noexcept {
        if (enabled()) {
            switchLayer(name);
        }
    }
    static void noteCoverage(std::string_view layer, double screens);
    // A tile drawn at `level`; a stand-in (held content drawn for a loading
    // tile) is counted without its level.
    static void noteTile(std::string_view layer, int level, bool standIn);
    static LayerTable layerSnapshot();
    // `now` minus an earlier snapshot; rows that did nothing in between are
    // left out.
    static LayerTable layersSince(LayerTable const& now, LayerTable const& earlier);

private:
    static void beginFrame() noexcept;
    static void endFrame(bool drawn) noexcept;
    static void switchStage(FrameStage stage) noexcept;
    static void switchLayer(std::string_view name) noexcept;

    static std::atomic<bool> enabled_;
};

}  // namespace varmo::base::time
