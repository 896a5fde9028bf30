#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/content/RetryBackOff.h"
#include "varmo/scene/layer/policy/TileVisibilityPolicyBase.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::terrain {
class ITileNode;
class ITileSystem;
}  // namespace varmo::scene::terrain

namespace varmo::scene::layer::policy {

// Serves the visible leaves like VisibleNode but leaves no holes while
// zooming: content of tiles that stop being visible leaves stays on screen,
// and new content overlapping it waits, until every load in flight is over;
// then the old content goes and the waiting content shows in one step.
// Content that left the scene is held a while longer (the most recent few
// tiles): a visible tile still loading draws what is held of its ancestors
// or descendants under the loaded tiles, so a pan back or a zoom out shows
// the old content, not the bare ground, until its own arrives. A tile that
// comes back while its own content is still held shows that content again
// without a load, as a memory-cache hit would, keeping its buffers; content
// that left with a refresh still owed is never reused. A tile that starts
// loading with nothing held to stand in for it takes the content of its
// nearest ancestors that the content manager still has in memory as held
// content, to stand in until its own comes.
// The tiles one move brings are asked together once the move is looked at
// whole: those with nothing of the layer drawn on their ground first, the
// rest after, each in the tile system's order. A tile coarser than the
// level shown (the far band of a tilted view) with nothing to stand in for
// it has its parent asked before it, to stand in until it comes.
class KeepingVisibleNode : public TileVisibilityPolicyBase {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    using ShapePtr = std::shared_ptr<node::shape::IShape>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using PendingLoads = std::map<terrain::TileKey, CommandPtr>;
    using WaitingContents = std::map<terrain::TileKey, ShapePtr>;
    using KeepingTiles = std::set<terrain::TileKey>;

    explicit KeepingVisibleNode(LayerPolicyOption const& option);
    ~KeepingVisibleNode() override;

    void enable() override;
    void disable() override;
    // Every tile is read again, as after a disable and an enable, but what
    // was shown stays on screen in the meantime: it is held, never to be
    // shown again as it is, and stands in for its tile until the tile's new
    // content takes its place (without a fade).
    void reset() override;
    void extractVisibleShape(traverser::IShapeCollector* collector) override;
    void updateTile(terrain::TileKey const& key, ShapePtr const& shape) override;

    PendingLoads const& getPendingLoads() const { return _pendingLoads; }
    WaitingContents const& getWaitingContents() const { return _waitingContents; }
    KeepingTiles const& getKeepingTiles() const { return _keepingTiles; }
    int getPendingCount() const { return _pendingCount; }
    // How many tiles' content that left the scene is held for drawing in
    // place of tiles still loading, beyond those standing in, at least: a
    // screen of more than an eighth as many tiles holds eight times its
    // tiles, so that two screens of each of the levels around the one shown
    // stay held after a few moves and a pan. The bound is kept each frame
    // once the stand-ins are chosen.
    static constexpr std::size_t kHeldTiles = 32;
    static constexpr std::size_t kHeldScreens = 8;
    // How many levels above a loading tile with nothing held for it the
    // content manager's memory is looked in for a stand-in.
    static constexpr int kMemoryStandInLevels = 3;
    // Never more, whether frames are drawn or not: three levels of a large
    // screen (1280x720 shows 45 to 60 tiles a level, margins included) and
    // a screen of the level shown, left by a pan.
    static constexpr std::size_t kMostHeldTiles = 8 * kHeldTiles;
    // How many levels below a loading tile held content may lie and still
    // stand in for it. Deeper content carries detail finer than the screen
    // shows at the tile's level, and each piece covers a sliver of the
    // tile: drawing it costs a whole tile's vertices apiece for a fraction
    // of the ground (after a jump from level 16 to 12, 32 such tiles made
    // the first frame ten times dearer than a drawn one).
    static constexpr int kStandInDepth = 2;
    std::size_t getHeldCount() const { return _held.size(); }
    // Parents asked to stand in for far tiles, not come yet.
    std::map<terrain::TileKey, CommandPtr> const& getStandInLoads() const { return _standInLoads; }
    // A tile whose transfer timed out shows nothing until it is asked again:
    // at once when it comes back into view, else when its back-off ends, so
    // one whose server recovers fills the hole without the camera moving.
    static constexpr std::chrono::milliseconds kFirstRetry = content::RetryBackOff::kFirst;
    static constexpr std::chrono::milliseconds kLongestRetry = content::RetryBackOff::kLongest;
    // When the tile is asked again; empty when no retry is owed.
    std::optional<base::time::TimePoint> getRetryTime(terrain::TileKey const& key) const;
    std::optional<base::time::TimePoint> nextRetry() const override;

protected:
    void _createVisibleNode(NodePtr const& node, bool eligible);
    void _removeVisibleNode(NodePtr const& node);
    void _immediatleyRemoveVisibleNode(NodePtr const& node);
    void _addWatingContent(NodePtr const& node, ShapePtr const& shape, bool animate);
    // What this layer shows of a delivered shape. A result may be shared
    // with other layers that decode alike, and animating writes the shape's
    // transform or colours: a layer whose animator writes them shows an
    // instance of its own.
    ShapePtr _ownShape(ShapePtr const& shape) const;
    // The animator's end state of a shape no longer shown as it arrives
    // (held, or shown without a fade), and what is kept of it: an own view
    // only while that differs from the decoded tile.
    ShapePtr _endAnimation(ShapePtr const& shape);
    // Own views whose animation is over and that show the decoded tile as it
    // is give way to the decoded tile itself.
    void _showDecodedAtRest();
    // Shows a tile's content in the layer, noting an own view for
    // _showDecodedAtRest.
    void _showTile(terrain::TileKey const& key, ShapePtr const& shape);
    void _removeWatingContent(NodePtr const& node);
    bool _isExistFamily(NodePtr const& node) const;
    void _mergeTile();
    // `address` is the one the tile was asked at: a time-out is told by it.
    std::shared_ptr<content::ILazyCacheUpdator::Completion> onLoadingComplete(NodePtr const& node,
                                                                              std::string const& address);

    void onCameraIn(base::event::Event const& event) override;
    void onCameraOut(base::event::Event const& event) override;
    void onRemoved(base::event::Event const& event) override;
    void onCameraInKeepMaxLevel(base::event::Event const& event) override;
    void onCameraOutKeepMaxLevel(base::event::Event const& event) override;
    void onRemovedKeepMaxLevel(base::event::Event const& event) override;

    // Below the layer's minimum level the kept tiles go at once and
    // nothing is drawn: answers true when that is the case.
    bool _dropKeptBelowMinLevel(terrain::ITileSystem const& tiles);
    ShapePtr _shownShape(terrain::TileKey const& key) const;
    bool _isShown(terrain::TileKey const& key) const;
    // Whether a dropped tile's content is held to stand in: not at all, as
    // a tile that left (never the answer of a transfer that timed out), or
    // while the tile is asked again in place (whatever it showed).
    enum class Hold { No, Yes, WhileRetried };
    // Drops a shown tile, taking it from the animator first; its content is
    // held as `hold` says.
    void _dropShown(terrain::TileKey const& key, Hold hold = Hold::Yes);
    // Whether held content of the tile's family could stand in on its
    // ground.
    bool _hasStandIn(terrain::ITileNode const& node) const;
    // Draws, under everything else, the held content that overlaps visible
    // tiles with nothing drawn yet.
    void _extractStandIns(traverser::IShapeCollector* collector);
    void _releaseHeld();
    // Holds, for a tile about to load with nothing held to stand in for it,
    // the content of its nearest ancestors the content manager has in
    // memory: never shown as their own, only standing in.
    void _holdFromMemory(terrain::ITileNode const& node);
    // Lets go of held content beyond the bound for a screen of `leaves`
    // tiles that does not stand in this frame.
    void _trimHeld(std::size_t leaves);
    // Lets go of held content that does not stand in this frame until at
    // most `bound` tiles are held: the levels farthest from the one shown
    // first, deeper before coarser at one distance, the oldest first within
    // a level.
    void _trimHeldTo(std::size_t bound);
    // Takes last frame's stand-ins out of the layer again; every entry point
    // calls it first, so the policy sees only the tiles really shown.
    void _withdrawStandIns();
    // Stops loading and drops every tile; what was shown is held to stand in
    // when `standIn`, else nothing stays held.
    void _stop(bool standIn);

    PendingLoads _pendingLoads;
    WaitingContents _waitingContents;
    KeepingTiles _keepingTiles;
    std::int32_t _pendingCount = 0;
    std::vector<terrain::TileKey> _shownKeys;
    std::vector<terrain::TileKey> _scratchKeys;
    // _trimHeldTo's own: it runs inside loops over _scratchKeys.
    std::vector<terrain::TileKey> _trimKeys;
    std::vector<terrain::TileKey> _restingKeys;
    // Tiles shown with an own view since _showDecodedAtRest last looked,
    // and those still animating then.
    std::vector<terrain::TileKey> _mayRest;
    struct Held {
        ShapePtr shape;
        terrain::TileBound bound;
        // No refresh of a stale disk-cache copy was owed when it left.
        bool current = false;
    };
    // Shows the tile's held content again in place of a load: answers false
    // when nothing current is held for it.
    bool _showHeld(NodePtr const& node);
    void _mergeAfterReuse();
    // Starts the load of a visible tile with nothing shown; while a move is
    // looked at, the load is only noted and starts with the move's others.
    void _load(NodePtr const& node);
    void _beginLoads();
    // Starts the loads noted since _beginLoads, in their order of need.
    void _startLoads();
    // Asks the parent of a far tile with nothing drawn on its ground, to
    // stand in for it: once, while neither shown nor held.
    void _loadStandIn(terrain::ITileNode const& node);
    void _cancelStandIns();
    // A tile's content came back empty or from a transfer of `address`:
    // when that transfer timed out, a retry is owed while the tile shows
    // `answered` (nothing, or the ground of a layer's empty colour). The
    // address is the one the load was made with, not made again for every
    // answer: that cost more than the rest of the answer's check.
    void _noteEmptyLoad(terrain::TileKey const& key, std::string const& address, ShapePtr const& answered);
    // Asks again the tiles still showing nothing whose retry time passed.
    void _retryDue();
    // The node of a tile a retry is owed for while it still needs one (in
    // view, shown empty, nothing loading or kept for it); null otherwise.
    NodePtr _retryNode(terrain::TileKey const& key, terrain::ITileSystem const& tiles) const;
    // Where each shown tile lies, recorded as its content arrives: a tile
    // may have left the tree by the time its content is dropped.
    std::map<terrain::TileKey, terrain::TileBound> _bounds;
    std::map<terrain::TileKey, Held> _held;
    std::deque<terrain::TileKey> _heldOrder;  // oldest first
    std::vector<terrain::TileKey> _standingIn;  // held tiles in the layer this frame
    // The ground of the tiles they stand in for this frame.
    traverser::IShapeCollector::GroundRects _clipRects;
    // Those tiles: the loading tiles whose ground showed held content in the
    // last frame drawn.
    std::vector<terrain::TileKey> _stoodInFor;
    bool _reusedHeld = false;
    struct Retry {
        content::RetryBackOff backOff;
        // The load is under way again.
        bool asked = false;
        // What the time-out was answered with and the tile shows meanwhile.
        ShapePtr answered;
    };
    std::map<terrain::TileKey, Retry> _retries;
    // Noted by _load while a move is looked at: their entries in
    // _pendingLoads hold no command yet.
    bool _noting = false;
    std::vector<NodePtr> _noted;
    std::vector<NodePtr> _later;
    std::map<terrain::TileKey, CommandPtr> _standInLoads;
};

}  // namespace varmo::scene::layer::policy
