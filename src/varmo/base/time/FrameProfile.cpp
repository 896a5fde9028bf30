/*
 * Collects per-frame cost figures into one process-wide State: CPU and driver time by stage, draw
 * and upload counts, and a table by layer. A frame runs from beginFrame through switchStage calls
 * to endFrame, and each change of stage books the time since the last one. Totals are relaxed
 * atomics that threads may add to, the frame's own fields belong to the thread that began it, and
 * the layer table is guarded by a mutex. Readers take snapshots and subtract an earlier one to get
 * the figures for an interval.
 */
#include "varmo/base/time/FrameProfile.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <thread>

namespace varmo::base::time {

namespace {

using Counter = std::atomic<std::uint64_t>;

struct State {
    Counter frames{0};
    Counter drawnFrames{0};
    std::array<Counter, kFrameStageCount> stageCpuNs{};
    std::array<Counter, kFrameStageCount> stageGlNs{};
    // A running sum over the stages; closeStage finds a stage's share as the difference from
    // stageGlStart.
    Counter glNs{0};
    // What a span between two back-to-back clock readings measures.
    std::atomic<std::uint64_t> clockReadNs{0};
    Counter glCalls{0};
    Counter draws{0};
    Counter indices{0};
    Counter bufferBytes{0};
    Counter textureBytes{0};
    std::array<Counter, kFrameStageCount> stageBufferBytes{};
    std::array<Counter, kFrameStageCount> stageTextureBytes{};

    // The frame in progress; touched by its thread only, once begun.
    std::atomic<std::thread::id> frameThread{};
    bool inFrame = false;
    FrameStage stage = FrameStage::Other;
    std::uint64_t stageCpuStart = 0;
    std::uint64_t stageGlStart = 0;
    // Draws asked about in this frame, reset by beginFrame; drawTimeWeight picks the one to time
    // from it.
    std::uint64_t frameDraws = 0;

    // By layer; `drawing` points into the table (a map's nodes stay put) and
    // is the frame thread's.
    std::mutex layersMutex;
    FrameProfile::LayerTable layers;
    FrameProfile::LayerTotals* drawing = nullptr;
};

// Made on first use and never destroyed, so a thread that still reports during exit finds it
// alive.
State& state() {
    static State& made = *new State();
    return made;
}

std::size_t index(FrameStage stage) {
    return static_cast<std::size_t>(stage);
}

// Relaxed order is enough because the counters only carry sums; no other data is published through
// them.
void add(Counter& counter, std::uint64_t amount) {
    counter.fetch_add(amount, std::memory_order_relaxed);
}

std::uint64_t read(Counter const& counter) {
    return counter.load(std::memory_order_relaxed);
}

// Books the time since the current stage began to it and starts `next`.
void closeStage(State& s, FrameStage next) {
    std::uint64_t const cpu = FrameProfile::threadCpuNs();
    std::uint64_t const gl = read(s.glNs);
    // With a stage start of 1000 ns and a reading of 4000 ns, 3000 ns are booked. Driver time
    // spent on this thread lies inside that span too, so the two figures must not be added
    // together.
    add(s.stageCpuNs[index(s.stage)], cpu - s.stageCpuStart);
    add(s.stageGlNs[index(s.stage)], gl - s.stageGlStart);
    s.stage = next;
    // The same reading ends one stage and starts the next, so no time falls between them.
    s.stageCpuStart = cpu;
    s.stageGlStart = gl;
}

// The thread is asked first: `inFrame` is only the frame thread's to read.
bool onFrameThread(State const& s) {
    return s.frameThread.load(std::memory_order_relaxed) == std::this_thread::get_id() && s.inFrame;
}

// The median span of back-to-back readings: the median, since a reading
// that an interrupt or a migration lengthens would say nothing of the rest.
std::uint64_t measureClockRead() {
    constexpr int kReadings = 63;
    std::array<std::uint64_t, kReadings> spans{};
    for (auto& span : spans) {
        std::uint64_t const first = FrameProfile::threadCpuNs();
        span = FrameProfile::threadCpuNs() - first;
    }
    // Puts the median at index 31 of 63 without sorting the rest.
    std::nth_element(spans.begin(), spans.begin() + kReadings / 2, spans.end());
    return spans[kReadings / 2];
}

}  // namespace

std::atomic<bool> FrameProfile::enabled_{false};

char const* frameStageName(FrameStage stage) {
    switch (stage) {
        case FrameStage::Commands:
            return "commands";
        case FrameStage::SceneUpdate:
            return "scene_update";
        case FrameStage::ContentDelivery:
            return "content_delivery";
        case FrameStage::Collection:
            return "collection";
        case FrameStage::LabelPlacement:
            return "label_placement";
        case FrameStage::LabelBuilding:
            return "label_building";
        case FrameStage::Passes:
            return "passes";
        case FrameStage::Other:
        case FrameStage::Count:
            break;
    }
    return "other";
}

// Sums the stages only; glNs is left out because the driver time of the frame's thread is already
// inside them.
std::uint64_t FrameProfile::Totals::cpuNs() const {
    std::uint64_t sum = 0;
    for (std::uint64_t const ns : stageCpuNs) {
        sum += ns;
    }
    return sum;
}

// Both snapshots must come from the same enabled period. Switching on zeroes the counters, and
// these unsigned differences would wrap if the earlier value were the larger.
FrameProfile::Totals FrameProfile::Totals::since(Totals const& earlier) const {
    Totals d;
    d.frames = frames - earlier.frames;
    d.drawnFrames = drawnFrames - earlier.drawnFrames;
    for (std::size_t i = 0; i < kFrameStageCount; ++i) {
        d.stageCpuNs[i] = stageCpuNs[i] - earlier.stageCpuNs[i];
        d.stageGlNs[i] = stageGlNs[i] - earlier.stageGlNs[i];
        d.stageBufferBytes[i] = stageBufferBytes[i] - earlier.stageBufferBytes[i];
        d.stageTextureBytes[i] = stageTextureBytes[i] - earlier.stageTextureBytes[i];
    }
    d.glNs = glNs - earlier.glNs;
    d.glCalls = glCalls - earlier.glCalls;
    d.draws = draws - earlier.draws;
    d.indices = indices - earlier.indices;
    d.bufferBytes = bufferBytes - earlier.bufferBytes;
    d.textureBytes = textureBytes - earlier.textureBytes;
    return d;
}

// Switching on while already on also starts from zero. Switching off leaves the figures in place,
// so they can still be read afterwards.
void FrameProfile::setEnabled(bool on) {
    State& s = state();
    if (on) {
        for (auto* counter : {&s.frames, &s.drawnFrames, &s.glNs, &s.glCalls, &s.draws, &s.indices, &s.bufferBytes,
                              &s.textureBytes}) {
            counter->store(0, std::memory_order_relaxed);
        }
        for (std::size_t i = 0; i < kFrameStageCount; ++i) {
            s.stageCpuNs[i].store(0, std::memory_order_relaxed);
            s.stageGlNs[i].store(0, std::memory_order_relaxed);
            s.stageBufferBytes[i].store(0, std::memory_order_relaxed);
            s.stageTextureBytes[i].store(0, std::memory_order_relaxed);
        }
        // Drops a frame left open when the counters were last switched off. Stage changes and the
        // frame end are then ignored until the next beginFrame, so a frame joined halfway is not
        // booked.
        s.inFrame = false;
        s.clockReadNs.store(measureClockRead(), std::memory_order_relaxed);
        std::lock_guard const lock(s.layersMutex);
        s.layers.clear();
        // Clearing the table destroyed the row this pointed to.
        s.drawing = nullptr;
    }
    enabled_.store(on, std::memory_order_relaxed);
}

// Reads the counters one after another without a lock, so a snapshot taken while a frame runs may
// hold some of its figures and not others. The layer table is fetched separately with
// layerSnapshot.
FrameProfile::Totals FrameProfile::snapshot() {
    State const& s = state();
    Totals t;
    t.frames = read(s.frames);
    t.drawnFrames = read(s.drawnFrames);
    for (std::size_t i = 0; i < kFrameStageCount; ++i) {
        t.stageCpuNs[i] = read(s.stageCpuNs[i]);
        t.stageGlNs[i] = read(s.stageGlNs[i]);
        t.stageBufferBytes[i] = read(s.stageBufferBytes[i]);
        t.stageTextureBytes[i] = read(s.stageTextureBytes[i]);
    }
    t.glNs = read(s.glNs);
    t.glCalls = read(s.glCalls);
    t.draws = read(s.draws);
    t.indices = read(s.indices);
    t.bufferBytes = read(s.bufferBytes);
    t.textureBytes = read(s.textureBytes);
    return t;
}

// Counts only time the calling thread spends running, not sleeping or waiting, so two readings can
// be subtracted only when both come from the same thread.
std::uint64_t FrameProfile::threadCpuNs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // 2 s and 5 ns give 2000000005. The seconds are widened before the multiplication to keep it
    // in 64 bits.
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

// A second begin without an end restarts the frame: the start readings are overwritten, and the
// stage left open is never booked.
void FrameProfile::beginFrame() noexcept {
    State& s = state();
    s.frameThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    s.inFrame = true;
    s.stage = FrameStage::Commands;
    s.frameDraws = 0;
    s.stageCpuStart = threadCpuNs();
    s.stageGlStart = read(s.glNs);
    add(s.frames, 1);
}

void FrameProfile::endFrame(bool drawn) noexcept {
    State& s = state();
    if (!onFrameThread(s)) {
        return;
    }
    // Books the last stage of the frame; without this its time would be lost.
    closeStage(s, FrameStage::Other);
    s.inFrame = false;
    if (drawn) {
        add(s.drawnFrames, 1);
    }
}

void FrameProfile::switchStage(FrameStage stage) noexcept {
    State& s = state();
    // Entering the current stage again changes nothing and saves a clock reading. A stage may be
    // left and entered several times in a frame, as its times add up.
    if (onFrameThread(s) && stage != s.stage) {
        closeStage(s, stage);
    }
}

// A call reported with 0 ns still raises the call count.
void FrameProfile::noteGlCall(std::uint64_t ns) noexcept {
    State& s = state();
    add(s.glNs, ns);
    add(s.glCalls, 1);
}

std::uint64_t FrameProfile::timedSince(std::uint64_t began) noexcept {
    std::uint64_t const span = threadCpuNs() - began;
    std::uint64_t const reading = read(state().clockReadNs);
    // With a reading cost of 250 ns, a span of 900 gives 650. A span of 200 gives 0, where a plain
    // unsigned subtraction would wrap to a huge value.
    return span > reading ? span - reading : 0;
}

std::uint64_t FrameProfile::drawTimeWeight() noexcept {
    State& s = state();
    if (!onFrameThread(s)) {
        return 1;
    }
    // The frame count shifts the choice. In frame 1 the draw with frameDraws 7 makes 8 and gets
    // weight 8, while the seven before it get 0; in frame 2 it is the draw with frameDraws 6.
    std::uint64_t const at = s.frameDraws++ + read(s.frames);
    return at % kDrawSampleStride == 0 ? kDrawSampleStride : 0;
}

void FrameProfile::noteDraw(std::uint64_t indices) noexcept {
    State& s = state();
    add(s.draws, 1);
    add(s.indices, indices);
    // The totals above take draws from any thread, but `drawing` describes only what the frame's
    // thread is drawing, so other threads add nothing to a layer.
    if (onFrameThread(s)) {
        std::lock_guard const lock(s.layersMutex);
        if (s.drawing != nullptr) {
            ++s.drawing->draws;
            s.drawing->indices += indices;
        }
    }
}

namespace {

// The layer's row, made on first use; the caller holds layersMutex.
FrameProfile::LayerTotals& rowOf(State& s, std::string_view layer) {
    // The table's std::less<> comparison lets this search by string_view; a std::string is built
    // only when a row is added.
    auto found = s.layers.find(layer);
    if (found == s.layers.end()) {
        found = s.layers.emplace(std::string(layer), FrameProfile::LayerTotals{}).first;
    }
    return found->second;
}

}  // namespace

void FrameProfile::switchLayer(std::string_view name) noexcept {
    State& s = state();
    if (!onFrameThread(s)) {
        return;
    }
    // Locking and adding a row can throw, and an exception leaving this noexcept function would
    // end the program.
    try {
        std::lock_guard const lock(s.layersMutex);
        if (name.empty()) {
            s.drawing = nullptr;
            return;
        }
        auto& row = rowOf(s, name);
        s.drawing = &row;
    } catch (...) {
        // Out of memory for a row: the draws stay counted in the totals.
        s.drawing = nullptr;
    }
}

// Checks enabled itself, unlike the draw and upload hooks, and may be called from any thread.
// Shares add up: 0.5 and 0.75 make 1.25 screens.
void FrameProfile::noteCoverage(std::string_view layer, double screens) {
    if (!enabled()) {
        return;
    }
    State& s = state();
    std::lock_guard const lock(s.layersMutex);
    auto& row = rowOf(s, layer);
    row.screens += screens;
}

void FrameProfile::noteTile(std::string_view layer, int level, bool standIn) {
    if (!enabled() || (!standIn && (level < 0 || level >= kTileLevels))) {
        return;
    }
    State& s = state();
    std::lock_guard const lock(s.layersMutex);
    auto& row = rowOf(s, layer);
    if (standIn) {
        ++row.standIns;
    } else {
        ++row.tiles[static_cast<std::size_t>(level)];
    }
}

FrameProfile::LayerTable FrameProfile::layerSnapshot() {
    State& s = state();
    std::lock_guard const lock(s.layersMutex);
    return s.layers;
}

// Walks the rows of `now`: a layer missing from `earlier` keeps its full totals, and one found
// only in `earlier` does not appear. As with Totals::since, the table must not have been cleared
// between the two snapshots.
FrameProfile::LayerTable FrameProfile::layersSince(LayerTable const& now, LayerTable const& earlier) {
    LayerTable made;
    for (auto const& [name, totals] : now) {
        LayerTotals d = totals;
        auto const before = earlier.find(name);
        if (before != earlier.end()) {
            d.draws -= before->second.draws;
            d.indices -= before->second.indices;
            d.screens -= before->second.screens;
            d.standIns -= before->second.standIns;
            for (std::size_t i = 0; i < d.tiles.size(); ++i) {
                d.tiles[i] -= before->second.tiles[i];
            }
        }
        bool tiles = d.standIns != 0;
        for (std::uint64_t const count : d.tiles) {
            tiles = tiles || count != 0;
        }
        // Indices need no test of their own, since noteDraw raises them only together with draws.
        if (d.draws != 0 || d.screens > 0.0 || tiles) {
            made.emplace(name, d);
        }
    }
    return made;
}

void FrameProfile::noteBufferBytes(std::uint64_t bytes) noexcept {
    State& s = state();
    add(s.bufferBytes, bytes);
    // The thread is checked before `stage` is read, because that field is not atomic and belongs
    // to the frame's thread.
    add(s.stageBufferBytes[index(onFrameThread(s) ? s.stage : FrameStage::Other)], bytes);
}

void FrameProfile::noteTextureBytes(std::uint64_t bytes) noexcept {
    State& s = state();
    add(s.textureBytes, bytes);
    add(s.stageTextureBytes[index(onFrameThread(s) ? s.stage : FrameStage::Other)], bytes);
}

}  // namespace varmo::base::time
