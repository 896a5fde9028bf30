/*
 * Drives the tile systems through a test fixture: a camera is placed over a point in the height
 * band of a level, update() is run, and the resulting tree, node lists, events and addresses are
 * compared with numbers worked out by hand. Tile keys are written as level, row, column. Tests
 * that study a single change run one update first and attach an EventLog afterwards, so the log
 * holds nothing but the second update. The later tests pass true to the fixture to get the
 * multi-root system, whose rows grow northwards and may be negative, while the single-root
 * quadtree counts rows down from its northern edge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/TileFixture.h"
#include "support/LogCapture.h"
#include "varmo/base/functional/Delegate.h"

namespace varmo::scene {
namespace {

using terrain::TileKey;
using testing::TileFixture;
using Vector3 = node::Vector3;
using EventType = terrain::TileSystemEventType;

// Records the event ids in order and, when Created arrives, what the
// traverser holds at that moment.
struct EventLog {
    // The delegate captures this and the log keeps a reference to the fixture, so the log must
    // stay at one address and must not outlive the fixture.
    explicit EventLog(TileFixture& f) : fixture(f) {
        listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) {
                types.push_back(event.type);
                if (event.type == static_cast<std::uint32_t>(EventType::Created)) {
                    // Being equal at this moment shows that the traverser already had the new list
                    // when this listener ran, not merely after the update had finished.
                    traverserHeldCreated =
                        fixture.traverser().getCreatedNodes() == fixture.tiles->getCreatedNode();
                }
                if (event.type == static_cast<std::uint32_t>(EventType::Changed)) {
                    // The lists are copied during the event because the system has emptied its own
                    // by the time update() returns; reading them afterwards would give nothing.
                    created = fixture.tiles->getCreatedNode();
                    removed = fixture.tiles->getRemovedNode();
                    cameraIn = fixture.tiles->getCameraInNode();
                    cameraOut = fixture.tiles->getCameraOutNode();
                }
            });
        // Ids 0 to 5 are subscribed with the same listener, so types keeps the order across event
        // kinds. The destructor's loop has to cover the same range.
        for (std::uint32_t type = 0; type < 6; ++type) {
            fixture.tiles->addEventListener(type, listener);
        }
    }
    // Unsubscribes the listener, which points into this object. In the tests the log is declared
    // after the fixture, so it is destroyed first and the tile system still exists here.
    ~EventLog() {
        for (std::uint32_t type = 0; type < 6; ++type) {
            fixture.tiles->removeEventListener(type, listener);
        }
    }
    void clear() {
        types.clear();
        created.clear();
        removed.clear();
        cameraIn.clear();
        cameraOut.clear();
    }

    TileFixture& fixture;
    base::event::EventListenerPtr listener;
    std::vector<std::uint32_t> types;
    bool traverserHeldCreated = false;
    terrain::ITileSystem::NodeList created, removed, cameraIn, cameraOut;
};

// Compares keys rather than pointers, so a caller can ask for a tile without holding its node.
bool Contains(terrain::ITileSystem::NodeList const& list, TileKey const& key) {
    return std::any_of(list.begin(), list.end(), [&](auto const& n) { return n->getKey() == key; });
}

TEST(VarmoTileSystem, LevelTableFollowsTheViewAndTheLens) {
    TileFixture f;
    auto const& option = f.ground->getOption();
    // The table runs two levels past maxLevel. Here maxLevel is 17, so the valid indices are 0 to
    // 19 and 20 is the first one refused below.
    EXPECT_EQ(f.tiles->getLevelCount(), option.maxLevel + 3);
    double const t = f.camera().getLense()->getTanWeight();
    // With 512 pixels to a tile, 1920 pixels span 3.75 root sides. Half of that width divided by
    // the lens's tangent weight is the height belonging to level 0.
    double const h0 = option.rootSize * 0.5 * (1920.0 / 512.0) / t;
    for (int level = 0; level < f.tiles->getLevelCount(); ++level) {
        auto const& info = f.tiles->getTileInfoPerLevel(level);
        // Height, resolution, scale and tile size halve with each level while the tile count per
        // side doubles: at level 3 the factor is 0.125 and there are 8 tiles to a side. Powers of
        // two are exact in a double, so the scaling adds no rounding.
        double const p = std::exp2(-level);
        EXPECT_DOUBLE_EQ(info.height, h0 * p) << level;
        EXPECT_DOUBLE_EQ(info.resolution, option.rootSize / 512.0 * p) << level;
        EXPECT_DOUBLE_EQ(info.scale, p) << level;
        EXPECT_EQ(info.tileCount, 1 << level);
        EXPECT_DOUBLE_EQ(info.tileSize, option.rootSize * p);
        EXPECT_GT(info.viewSize.x, 0.0);
    }
    // The area's top follows the minimum level's height.
    EXPECT_DOUBLE_EQ(f.ground->getArea()->getMax().z, f.tiles->getTileInfoPerLevel(2).height);

    // Heights between two table entries belong to the coarser level: 0.75 of height(9) lies above
    // height(10), which is half of it, so the answer is still 9. Results are clamped to the levels
    // 2 to 17, which is why height(1) gives 2 and half of height(19) gives 17.
    auto const height = [&](int level) { return f.tiles->getTileInfoPerLevel(level).height; };
    EXPECT_EQ(f.tiles->getLevelAtHeight(height(0) * 4), 2);
    EXPECT_EQ(f.tiles->getLevelAtHeight(height(1)), 2);
    EXPECT_EQ(f.tiles->getLevelAtHeight(height(9)), 9);
    EXPECT_EQ(f.tiles->getLevelAtHeight(height(9) * 0.75), 9);
    EXPECT_EQ(f.tiles->getLevelAtHeight(height(19) * 0.5), 17);

    // A level outside the table is refused rather than read past it.
    EXPECT_THROW(f.tiles->getTileInfoPerLevel(20), std::out_of_range);
    EXPECT_THROW(f.tiles->getTileInfoPerLevel(-1), std::out_of_range);
    EXPECT_THROW(f.tiles->getRow(20, 0.0), std::out_of_range);
    EXPECT_THROW(f.tiles->getColumn(-1, 0.0), std::out_of_range);
}

TEST(VarmoTileSystem, SplitRuleNumbers) {
    // Both resolutions 1024, longer side 2048, factor 1 in view and 2 out of view.
    struct Case {
        double edge;
        double nearest;  // in tile sides
        double factor;
        bool split;
    };
    // The cases sit on both sides of each limit. At factor 1 the edge must exceed 1024 pixels and
    // the nearest distance must be under 0.75 of a side; at factor 2 these become 2048 pixels and
    // 0.375. Meeting a limit exactly does not split, as 1024, 2048, 0.75 and 0.375 show.
    Case const cases[] = {
        {2000, 0.74, 1.0, true},  {2000, 0.75, 1.0, false}, {2000, 0.0, 1.0, true},
        {1024, 0.0, 1.0, false},  {1000, 0.1, 1.0, false},  {2000, 0.1, 2.0, false},
        {2049, 0.374, 2.0, true}, {2049, 0.375, 2.0, false}, {2048, 0.1, 2.0, false},
    };
    for (auto const& c : cases) {
        // The distance is passed in the unit of the tile side, here 500, so 0.74 sides become 370
        // against a limit of 375.
        EXPECT_EQ(terrain::QuadTileNode::IsSplit(c.edge, c.nearest * 500.0, 500.0, c.factor, 1024, 1024, 2048),
                  c.split)
            << c.edge << " px at " << c.nearest << " sides, factor " << c.factor;
    }
}

TEST(VarmoTileSystem, UpdatesDispatchTheEventProtocol) {
    TileFixture f;
    EventLog log(f);
    f.place(0, 0, 4);
    f.update();
    // The exact sequence is compared, so an additional, missing or reordered event fails the test.
    std::vector<std::uint32_t> const first{4, 0, 2, 5};
    EXPECT_EQ(log.types, first);
    EXPECT_TRUE(log.traverserHeldCreated);
    // The root is new and in view: created and camera-in in the same update.
    ASSERT_FALSE(log.created.empty());
    EXPECT_EQ(log.created.front()->getKey(), (TileKey{0, 0, 0}));
    EXPECT_TRUE(Contains(log.cameraIn, TileKey{0, 0, 0}));
    EXPECT_TRUE(log.removed.empty());
    // Children come in the order (2R+1, 2C), (2R+1, 2C+1), (2R, 2C), (2R, 2C+1).
    ASSERT_GE(log.created.size(), 5u);
    std::vector<TileKey> const children{{1, 1, 0}, {1, 1, 1}, {1, 0, 0}, {1, 0, 1}};
    // Index 0 is the root, so the children start at 1. This is the order of creation; the order in
    // which the children are updated differs and has its own test below.
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(log.created[i + 1]->getKey(), children[i]);
    }
    // The system's lists last for the duration of the update. Code that needs them later must copy
    // them in a listener or ask the traverser.
    EXPECT_TRUE(f.tiles->getCreatedNode().empty());
    EXPECT_TRUE(f.tiles->getRemovedNode().empty());
    EXPECT_TRUE(f.tiles->getCameraInNode().empty());
    EXPECT_TRUE(f.tiles->getCameraOutNode().empty());
    // Taken by value, so the comparison after the second update is against the old contents and
    // not against the same list.
    auto const firstCreated = f.traverser().getCreatedNodes();
    EXPECT_EQ(firstCreated, log.created);

    log.clear();
    f.update();
    // The camera has not moved, so nothing is created or removed and id 5, which also closed the
    // first update, is the one event left.
    EXPECT_EQ(log.types, std::vector<std::uint32_t>{5});
    // The traverser still holds the last non-empty created list.
    EXPECT_EQ(f.traverser().getCreatedNodes(), firstCreated);
}

// Logs the level-1 nodes in the order they ask to enter the view.
class OrderTraverser : public traverser::TileTraverser {
public:
    // Notes the key and then hands over to the base class, so the traversal runs as it would
    // without the logging.
    bool enterNode(NodePtr const& node) override {
        if (node->getLevel() == 1) {
            order.push_back(node->getKey());
        }
        return TileTraverser::enterNode(node);
    }
    std::vector<TileKey> order;
};

TEST(VarmoTileSystem, ChildrenAreUpdatedWestColumnFirstNorthRowFirst) {
    auto const walker = std::make_shared<OrderTraverser>();
    TileFixture f(TileFixture::WorldOption(), false, walker);
    f.place(0, 0, 4);
    f.update();
    // Row 0 is the northern one, so the walk takes column 0 from north to south and then column 1.
    // Creation goes row by row instead, starting with row 1.
    std::vector<TileKey> const expected{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    EXPECT_EQ(walker->order, expected);
}

// The tiles entering the view are asked for in this order: the middle of the
// screen first, also when the camera is turned and tilted so that the screen's
// middle lies far from the point under it.
TEST(VarmoTileSystem, TilesEnterTheViewNearestTheScreensMiddleFirst) {
    struct Case {
        const char* name;
        double heading, tilt;
    };
    Case const cases[] = {{"looking down", 0, 0}, {"turned", 35, 0}, {"turned and tilted", 120, 50}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TileFixture f;
        f.place(1000, 1000, 12, c.heading, c.tilt);
        // This update runs before the log is attached, so the tiles of the starting view do not
        // mix with those that enter after the move.
        f.update();
        EventLog log(f);
        // Two screens east: the tiles of the new view were none of the old.
        f.place(1000 + 2 * f.view.getDistancePerPixel() * 1920, 1000, 12, c.heading, c.tilt);
        f.update();
        // With just a few tiles the order check below could pass by chance.
        ASSERT_GT(log.cameraIn.size(), 8u);
        // Pixel (540, 960) is the centre of the 1080 by 1920 screen, turned into a world position.
        // For a tilted camera this is not the point below it, which is what the last case relies
        // on.
        Vector3 const middle = f.view.getViewPosition({540, 960});
        auto const distance = [&middle](terrain::ITileNode const& node) {
            auto const& b = node.getTileBound();
            return std::hypot(0.5 * (b.minX + b.maxX) - middle.x, 0.5 * (b.minY + b.maxY) - middle.y);
        };
        for (std::size_t i = 1; i < log.cameraIn.size(); ++i) {
            // The small allowance lets tiles at equal distance come in either order when rounding
            // makes them differ slightly.
            EXPECT_LE(distance(*log.cameraIn[i - 1]), distance(*log.cameraIn[i]) + 1e-6)
                << log.cameraIn[i - 1]->toString() << " before " << log.cameraIn[i]->toString();
        }
        // Of the tiles of the current level, the first holds the middle.
        int const level = f.tiles->getCurrentLevel();
        // The bounds are inclusive on all sides, so a middle lying exactly on a shared edge counts
        // for either neighbour.
        auto const holds = [&middle](terrain::ITileNode const& n) {
            auto const& b = n.getTileBound();
            return b.minX <= middle.x && middle.x <= b.maxX && b.minY <= middle.y && middle.y <= b.maxY;
        };
        // The list may hold tiles of several levels, and a coarser one may come first, so the
        // check picks the first of the current level.
        auto const firstAtLevel = std::find_if(log.cameraIn.begin(), log.cameraIn.end(),
                                               [level](auto const& n) { return n->getLevel() == level; });
        ASSERT_NE(firstAtLevel, log.cameraIn.end());
        EXPECT_TRUE(holds(**firstAtLevel)) << (*firstAtLevel)->toString();
    }
}

TEST(VarmoTileSystem, ZoomingOutMergesDeepestFirstAndKeepsCurrentLevelTilesAsLeaves) {
    TileFixture f;
    f.place(1000, 1000, 12);
    f.update();
    // The size is stored before zooming out; more than 40 registered nodes ensure that there is
    // something to merge.
    std::size_t const deepCount = f.tiles->getRegistry().size();
    ASSERT_GT(deepCount, 40u);

    EventLog log(f);
    f.place(1000, 1000, 5);
    f.update();
    ASSERT_FALSE(log.removed.empty());
    // Every removed node comes after all of its removed descendants.
    for (std::size_t i = 0; i < log.removed.size(); ++i) {
        // Compares each removed node with all that follow it. A higher level and a bound inside
        // the earlier node's family mean that a child was reported after its ancestor.
        for (std::size_t j = i + 1; j < log.removed.size(); ++j) {
            auto const& earlier = log.removed[i];
            auto const& later = log.removed[j];
            bool const laterIsDescendant = later->getLevel() > earlier->getLevel() &&
                                           earlier->isFamily(later->getTileBound());
            EXPECT_FALSE(laterIsDescendant) << later->toString() << " after its ancestor " << earlier->toString();
        }
    }
    // Removed nodes are not also reported as leaving the view.
    for (auto const& node : log.removed) {
        EXPECT_EQ(std::count(log.cameraOut.begin(), log.cameraOut.end(), node), 0) << node->toString();
    }
    // In view, nothing lies below the current level, and current-level tiles are leaves.
    EXPECT_EQ(f.tiles->getCurrentLevel(), 5);
    for (auto const& node : f.traverser().getVisibleNodes()) {
        EXPECT_LE(node->getLevel(), 5);
        if (node->getLevel() == 5) {
            EXPECT_TRUE(node->isLeaf());
            // A leaf must have let go of its children, not merely stopped showing them.
            EXPECT_EQ(node->getChildren(0), nullptr);
        }
    }
}

TEST(VarmoTileSystem, CoordinatesMatchTheNodesOfEveryLevel) {
    TileFixture f;
    // Walk one branch down to the maximum level by hand.
    auto node = f.tiles->getRegistedNode(TileKey{0, 0, 0});
    // The chain is indexed by level, since each step appends one child: chain[8] is the node of
    // level 8.
    std::vector<std::shared_ptr<terrain::QuadTileNode>> chain{node};
    while (node->getLevel() < 17) {
        node->_makeChildren(nullptr);
        // Taking the quadrant from the level makes the branch turn at every step, so it covers
        // mixed rows and columns instead of running into one corner.
        node = std::static_pointer_cast<terrain::QuadTileNode>(node->getChildren(node->getLevel() % 4));
        chain.push_back(node);
    }
    for (auto const& [key, entry] : f.tiles->getRegistry()) {
        if (terrain::GetLevel(key) >= 2) {
            EXPECT_EQ(f.tiles->getTileCenter(key), entry.node->getAbsolutePosition()) << entry.node->toString();
        }
        auto const& box = f.tiles->getNodeBound(key);
        EXPECT_EQ(box.min, entry.node->getBound()->getMin());
    }
    double const h = TileFixture::kHalfWorld;
    for (int level = 0; level < f.tiles->getLevelCount(); ++level) {
        // The north-western corner is the origin: the largest y gives row 0 and the smallest x
        // gives column 0.
        EXPECT_EQ(f.tiles->getRow(level, h), 0);
        EXPECT_EQ(f.tiles->getColumn(level, -h), 0);
    }
    // Level 3 has 8 rows and 8 columns, so one unit inside the southern and eastern edges is index
    // 7.
    EXPECT_EQ(f.tiles->getRow(3, -h + 1), 7);
    EXPECT_EQ(f.tiles->getColumn(3, h - 1), 7);
    // The text puts the column before the row, the reverse of the key.
    EXPECT_EQ(f.tiles->toString(TileKey{5, 10, 3}), "5, 3, 10");

    // An unregistered key gets the square around its centre, its level clamped.
    auto const& box = f.tiles->getNodeBound(TileKey{30, 0, 0});
    // Level 30 is clamped to 17, so row 0 and column 0 give the north-western square with the side
    // of a level 17 tile.
    double const s = f.tiles->getTileInfoPerLevel(17).tileSize;
    EXPECT_DOUBLE_EQ(box.min.x, -h);
    EXPECT_DOUBLE_EQ(box.max.x, -h + s);
    EXPECT_DOUBLE_EQ(box.max.y, h);

    // Heights climb from level 10 up to level 8 and stop there.
    auto const top = [&](int level) { return chain[static_cast<std::size_t>(level)]->getBound()->getMax().z; };
    // Level 8 takes the height itself but does not pass it on, so level 7 keeps its top of 0.5.
    chain[8]->updateHeight(50.0);
    EXPECT_EQ(top(8), 50.0);
    EXPECT_EQ(top(7), 0.5);
    // Climbs through level 9 and replaces the 50 at level 8. Level 11 keeps 0.5, so a height does
    // not spread to children.
    chain[10]->updateHeight(80.0);
    EXPECT_EQ(top(10), 80.0);
    EXPECT_EQ(top(9), 80.0);
    EXPECT_EQ(top(8), 80.0);
    EXPECT_EQ(top(7), 0.5);
    EXPECT_EQ(top(11), 0.5);
}

TEST(VarmoTileSystem, FindNodeOrParentWalksUpToTheNearestRegisteredTile) {
    TileFixture f;
    // The keys must go from the root downwards: each one is registered by the split before it, as
    // {1, 1, 0} is a child of the root and {2, 2, 1} a child of {1, 1, 0}.
    for (TileKey const& key : {TileKey{0, 0, 0}, TileKey{1, 1, 0}, TileKey{2, 2, 1}}) {
        f.tiles->getRegistedNode(key)->_makeChildren(nullptr);
    }
    auto const& found = f.tiles->findNodeOrParent(TileKey{5, 21, 13});
    ASSERT_NE(found, nullptr);
    // Each step up halves row and column: {5, 21, 13} leads to {4, 10, 6}, which is not
    // registered, and then to {3, 5, 3}, which is.
    EXPECT_EQ(found->getKey(), (TileKey{3, 5, 3}));
    EXPECT_EQ(f.tiles->findNode(TileKey{5, 21, 13}), nullptr);
    EXPECT_EQ(f.tiles->findNode(TileKey{3, 5, 3}), found);
    // Passes {3, 0, 7} and {2, 0, 3} on the way up, neither of them registered because {1, 0, 1}
    // was not split.
    EXPECT_EQ(f.tiles->findNodeOrParent(TileKey{4, 0, 15})->getKey(), (TileKey{1, 0, 1}));
}

TEST(VarmoTileSystem, AddressesFromTemplates) {
    TileFixture f;
    auto const data = std::make_shared<terrain::TileUriFuncData>();
    data->suffix = "?v=2";
    auto const address = [&](TileKey const& key) {
        return (*f.tiles->getTileUriFunc(data))(key, "&t=1").getUri();
    };
    // With no template set, the path is this fixed one whatever the key.
    EXPECT_EQ((*f.tiles->getTileUriFunc(data))(TileKey{7, 40, 10}, "").getPath(), "/0/0/0.jpg");

    data->templates = {"http://a.test/[z]/[x]/[y].png"};
    // [x] takes the column and [y] the row; the suffix from the record comes first, then the text
    // given with the call.
    EXPECT_EQ(address(TileKey{7, 40, 10}), "http://a.test/7/10/40.png?v=2&t=1");
    EXPECT_EQ(address(TileKey{7, 40, -3}), "http://a.test/7/-3/40.png?v=2&t=1");

    data->templates = {"http://t0.test/[z]/[x]/[y]", "http://t1.test/[z]/[x]/[y]", "http://t2.test/[z]/[x]/[y]",
                       "http://t3.test/[z]/[x]/[y]"};
    auto const four = f.tiles->getTileUriFunc(data);
    // Column 10 leaves 2 when divided by the 4 templates, so t2 is taken. Column -3 counts by its
    // magnitude and gives t3. Row 40 is a multiple of 4 and would not shift the choice.
    EXPECT_EQ((*four)(TileKey{7, 40, 10}, "").getUri(), "http://t2.test/7/10/40?v=2");
    EXPECT_EQ((*four)(TileKey{7, 40, -3}, "").getUri(), "http://t3.test/7/-3/40?v=2");

    // Later changes to the record reach the function; a shrunk list still
    // picks a template that exists.
    data->suffix = "";
    // The function built earlier reads the shared record on each call: with two templates left,
    // column 11 gives index 1.
    data->templates = {"http://u0.test/[z]/[x]/[y]", "http://u1.test/[z]/[x]/[y]"};
    EXPECT_EQ((*four)(TileKey{7, 40, 11}, "").getUri(), "http://u1.test/7/11/40");

    // Placeholders before the offset stay; a missing one or a negative offset
    // does not throw.
    struct Case {
        char const* text;
        std::int32_t offset;
        char const* expected;
    };
    // Offset 16 falls on the closing bracket of the first [z], so the search misses that one and
    // fills the second. Offset 500 lies beyond the end and nothing is replaced.
    Case const cases[] = {
        {"http://h.test/[z]/[z]/[x]/[y]", 16, "http://h.test/[z]/3/2/1"},
        {"http://h.test/[z]/[x]", 0, "http://h.test/3/2"},
        {"http://h.test/[z]/[x]/[y]", -1, "http://h.test/3/2/1"},
        {"http://h.test/[z]/[x]/[y]", 500, "http://h.test/[z]/[x]/[y]"},
    };
    for (auto const& c : cases) {
        data->templates = {c.text};
        data->searchOffset = c.offset;
        EXPECT_EQ((*f.tiles->getTileUriFunc(data))(TileKey{3, 1, 2}, "").getUri(), c.expected) << c.text;
    }
}

TEST(VarmoTileSystem, NonPositiveResolutionKeepsOnlyTheRootAndLogs) {
    auto option = TileFixture::WorldOption();
    option.visibleTileResolution = 0;
    // The capture has to exist before the fixture, because the message is logged while the fixture
    // is being built.
    test::LogCapture capture;
    TileFixture f(option);
    EXPECT_TRUE(capture.contains("resolutions must be positive"));
    // A deep level and a strong tilt would normally give a large tree, so a registry of one shows
    // that no split took place.
    f.place(0, 0, 15, 0, 60);
    f.update();
    EXPECT_EQ(f.tiles->getRegistry().size(), 1u);
}

TEST(VarmoTileSystem, RefinementOutOfViewStopsAtTheTablesLastLevel) {
    // A tiny unvisible resolution makes every tile out of view want to split.
    auto option = TileFixture::WorldOption();
    option.maxLevel = 3;
    option.unvisibleTileResolution = 1e-9;
    TileFixture f(option);
    f.place(0, 0, 3, 0, 60);
    f.update();
    int deepest = 0;
    for (auto const& [key, entry] : f.tiles->getRegistry()) {
        deepest = std::max(deepest, terrain::GetLevel(key));
    }
    // maxLevel 3 gives a table of 6 levels, so the deepest tile is at level 5, two below maxLevel.
    // One more split would need a table entry that does not exist.
    EXPECT_EQ(deepest, f.tiles->getLevelCount() - 1);
}

TEST(QzvTileSystem, AnAreaItCannotCoverGetsNoRootsAndALogLine) {
    struct Case {
        const char* what;
        double rootSize;
        double extent;
    };
    // The first two have no usable side length; the last two would need far too many roots or an
    // endless number of them.
    Case const cases[] = {
        {"no root size", 0.0, 2500.0},
        {"negative root size", -1000.0, 2500.0},
        {"an area of a billion roots", 1.0, 1.0e9},
        {"an unbounded area", 1000.0, std::numeric_limits<double>::infinity()},
    };
    for (Case const& c : cases) {
        test::LogCapture log;
        terrain::TerrainOption option;
        option.minCoord = Vector3(0, 0, 0);
        option.maxCoord = Vector3(c.extent, c.extent, 0);
        option.minLevel = 0;
        option.maxLevel = 6;
        option.rootSize = c.rootSize;
        TileFixture f(option, true);
        // The cast holds because the fixture was built with the multi-root flag set.
        auto const& system = static_cast<terrain::QzvTileSystem const&>(*f.tiles);
        EXPECT_TRUE(system.getRoots().empty()) << c.what;
        EXPECT_TRUE(log.contains("cannot cover this area")) << c.what;
    }
}

TEST(QzvTileSystem, RootsCoverTheAreaWithAMargin) {
    terrain::TerrainOption option;
    option.origin = Vector3(0, 0, 0);
    option.minCoord = Vector3(0, 0, 0);
    option.maxCoord = Vector3(2500, 1500, 0);
    option.minLevel = 0;
    option.maxLevel = 6;
    option.rootSize = 1000;
    option.rootScale = 1.0;
    TileFixture f(option, true);
    auto const& system = static_cast<terrain::QzvTileSystem const&>(*f.tiles);
    auto const& roots = system.getRoots();
    // Rows run from -2 to 2 and columns from -2 to 3, so 5 times 6 is 30. The area itself needs
    // rows 0 to 1 and columns 0 to 2; the margin is two roots on the low sides and one on the high
    // sides.
    ASSERT_EQ(roots.size(), 30u);
    EXPECT_EQ(roots.front()->getKey(), (TileKey{0, -2, -2}));
    // A centre is the index plus one half times the side: (-2 + 0.5) * 1000 = -1500.
    EXPECT_EQ(roots.front()->getAbsolutePosition(), Vector3(-1500, -1500, 0));
    EXPECT_EQ(roots[1]->getKey(), (TileKey{0, -2, -1}));
    EXPECT_EQ(roots.back()->getKey(), (TileKey{0, 2, 3}));
    // The roots are already listed as created before the first update.
    EXPECT_EQ(f.tiles->getCreatedNode().size(), 30u);

    // Northern children take the odd rows.
    roots.front()->_makeChildren(nullptr);
    // Row and column -2 double to -4, and the northern and eastern half adds one, giving -3. Child
    // 3 is the south-western one and keeps -4 for both.
    EXPECT_EQ(roots.front()->getChildren(0)->getKey(), (TileKey{1, -3, -3}));
    EXPECT_EQ(roots.front()->getChildren(3)->getKey(), (TileKey{1, -4, -4}));
    EXPECT_GT(roots.front()->getChildren(0)->getAbsolutePosition().y, roots.front()->getAbsolutePosition().y);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        auto const& child = roots.front()->getChildren(quadrant);
        EXPECT_EQ(f.tiles->getTileCenter(child->getKey()), child->getAbsolutePosition());
    }

    // Indices round down, not towards zero, so a point just below the origin is in row -1. At
    // level 2 the side is 250, and 251 falls in column 1.
    EXPECT_EQ(f.tiles->getRow(0, -1.0), -1);
    EXPECT_EQ(f.tiles->getColumn(2, 251.0), 1);
    EXPECT_EQ(terrain::QzvTileSystem::GetLevelString(-10), "L-10/");
    EXPECT_EQ(terrain::QzvTileSystem::GetLevelString(20), "L20/");
    EXPECT_EQ(terrain::QzvTileSystem::GetLevelString(21), "");
    EXPECT_EQ(f.tiles->toString(TileKey{5, 10, 3}), "L5/, R10, C3");

    // A key that is not in the tree gets the square around its own centre.
    auto const& box = f.tiles->getNodeBound(TileKey{1, 7, -5});
    // At level 1 the side is 500: column -5 spans -2500 to -2000 and row 7 spans 3500 to 4000,
    // well outside the roots.
    EXPECT_EQ(box.min.x, -2500);
    EXPECT_EQ(box.max.x, -2000);
    EXPECT_EQ(box.min.y, 3500);
    EXPECT_EQ(box.max.y, 4000);

    auto const data = std::make_shared<terrain::TileUriFuncData>();
    data->templates = {"http://q.test/[z]/[y]/[x]"};
    // Placeholders are matched by name, so a template may put the row before the column; the
    // negative row keeps its sign.
    EXPECT_EQ((*f.tiles->getTileUriFunc(data))(TileKey{4, -2, 9}, ".bin").getUri(), "http://q.test/4/-2/9.bin");
}

}  // namespace
}  // namespace varmo::scene
