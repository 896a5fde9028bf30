#include "sampledata/Clip.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace varmo::sampledata {

namespace grid = fixtures::map_grid;

TileFrame::TileFrame(int level_, int column_, int row_)
    : level(level_), column(column_), row(row_), centre(grid::tileCentre(level_, column_, row_)),
      unit(grid::unitAt(level_)) {}

namespace {

fixtures::Point2 rounded(Point p) {
    return {std::round(p.x), std::round(p.y)};
}

bool same(fixtures::Point2 a, fixtures::Point2 b) {
    return a.x == b.x && a.y == b.y;
}

// A point with whether the edge leading into it (from the previous point of
// the ring) was made by a cut.
struct RingPoint {
    Point p;
    bool cutIn = false;
};

// One Sutherland-Hodgman pass against the half-plane axis * sign <= limit.
std::vector<RingPoint> clipPass(std::vector<RingPoint> const& in, int axis, double sign, double limit) {
    std::vector<RingPoint> out;
    if (in.empty()) return out;
    auto const value = [&](Point p) { return (axis == 0 ? p.x : p.y) * sign; };
    auto const inside = [&](Point p) { return value(p) <= limit; };
    auto const cross = [&](Point a, Point b) {
        double const t = (limit - value(a)) / (value(b) - value(a));
        Point q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        // Exactly on the edge, whatever the rounding of t.
        (axis == 0 ? q.x : q.y) = limit * sign;
        return q;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        RingPoint const& s = in[(i + in.size() - 1) % in.size()];
        RingPoint const& e = in[i];
        bool const sIn = inside(s.p), eIn = inside(e.p);
        if (sIn && eIn) {
            out.push_back(e);
        } else if (sIn) {
            out.push_back({cross(s.p, e.p), e.cutIn});
        } else if (eIn) {
            out.push_back({cross(s.p, e.p), true});
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace

std::vector<LinePiece> cutLine(Part const& world, TileFrame const& frame, double margin) {
    std::vector<LinePiece> pieces;
    double const h = kHalfTile + margin;
    std::vector<Point> tile;
    tile.reserve(world.size());
    for (auto const& p : world) tile.push_back(frame.toTile(p));

    LinePiece current;
    bool open = false;
    double distance = 0;  // world metres to tile[i]
    auto const finish = [&] {
        if (open && current.points.size() >= 2) pieces.push_back(std::move(current));
        current = {};
        open = false;
    };
    auto const add = [&](Point p) {
        auto const q = rounded(p);
        if (current.points.empty() || !same(current.points.back(), q)) current.points.push_back(q);
    };
    for (std::size_t i = 0; i + 1 < tile.size(); ++i) {
        Point const a = tile[i], b = tile[i + 1];
        double const length = std::hypot(world[i + 1].x - world[i].x, world[i + 1].y - world[i].y);
        // Liang-Barsky against the box [-h, h] on both axes.
        double t0 = 0, t1 = 1;
        bool visible = true;
        double const d[2] = {b.x - a.x, b.y - a.y};
        double const s[2] = {a.x, a.y};
        for (int axis = 0; axis < 2 && visible; ++axis) {
            for (double sign : {-1.0, 1.0}) {
                double const p = sign * d[axis];
                double const q = h - sign * s[axis];
                if (p == 0) {
                    if (q < 0) visible = false;
                } else {
                    double const t = q / p;
                    if (p < 0) t0 = std::max(t0, t);
                    else t1 = std::min(t1, t);
                }
            }
            if (t0 > t1) visible = false;
        }
        if (visible) {
            if (open && t0 > 0) finish();
            if (!open) {
                open = true;
                current.startDistance = distance + t0 * length;
                current.lineStart = i == 0 && t0 == 0;
                add({a.x + d[0] * t0, a.y + d[1] * t0});
            }
            add({a.x + d[0] * t1, a.y + d[1] * t1});
            current.lineEnd = i + 2 == tile.size() && t1 == 1;
            if (t1 < 1) finish();
        } else {
            finish();
        }
        distance += length;
    }
    finish();
    return pieces;
}

ClippedRing clipRing(Part const& world, TileFrame const& frame) {
    std::vector<RingPoint> ring;
    for (auto const& p : world) ring.push_back({frame.toTile(p), false});
    // The source rings repeat their first point; the passes want it once.
    while (ring.size() > 1 && ring.front().p.x == ring.back().p.x && ring.front().p.y == ring.back().p.y) {
        ring.pop_back();
    }
    ring = clipPass(ring, 0, 1, kHalfTile);
    ring = clipPass(ring, 0, -1, kHalfTile);
    ring = clipPass(ring, 1, 1, kHalfTile);
    ring = clipPass(ring, 1, -1, kHalfTile);

    // Round, merging points that meet; a merged edge is a cut when the edge
    // that survives into the kept point was one.
    struct Rounded {
        fixtures::Point2 p;
        bool cutIn;
    };
    std::vector<Rounded> points;
    for (auto const& r : ring) {
        auto const q = rounded(r.p);
        if (!points.empty() && same(points.back().p, q)) {
            continue;
        }
        points.push_back({q, r.cutIn});
    }
    while (points.size() > 1 && same(points.front().p, points.back().p)) {
        points.pop_back();
    }
    // A vertex within half a unit of the edge rounds onto it: the stretch
    // it then makes along the edge belongs to the cut, not to the outline.
    auto const alongEdge = [](fixtures::Point2 a, fixtures::Point2 b) {
        return (a.x == b.x && std::abs(a.x) == kHalfTile) || (a.y == b.y && std::abs(a.y) == kHalfTile);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto const& previous = points[(i + points.size() - 1) % points.size()];
        points[i].cutIn = points[i].cutIn || alongEdge(previous.p, points[i].p);
    }
    ClippedRing result;
    if (points.size() < 3) return result;
    {
        fixtures::Ring check;
        for (auto const& r : points) check.push_back(r.p);
        if (ringArea(check) == 0) return result;
    }
    // Start right after a cut, so every run is one stretch of the list.
    std::size_t start = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].cutIn) {
            start = i;
            break;
        }
    }
    std::rotate(points.begin(), points.begin() + std::ptrdiff_t(start), points.end());
    std::size_t const n = points.size();
    for (auto const& r : points) result.points.push_back(r.p);
    result.points.push_back(points.front().p);
    // Edge i runs from point i to point i + 1; its cut flag is the cutIn of
    // point (i + 1) mod n.
    std::size_t i = 0;
    while (i < n) {
        if (points[(i + 1) % n].cutIn) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && !points[(j + 1) % n].cutIn) ++j;
        // Edges i .. j - 1 are original: points i .. j.
        result.runs.push_back({std::uint16_t(i), std::uint16_t(j - i + 1)});
        i = j;
    }
    return result;
}

double ringArea(fixtures::Ring const& ring) {
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        auto const& a = ring[i];
        auto const& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

std::vector<std::pair<int, int>> tilesTouched(Part const& world, int level, double margin) {
    std::set<std::pair<int, int>> tiles;
    double const pad = margin * grid::unitAt(level);
    int const last = (1 << level) - 1;
    for (std::size_t i = 0; i < world.size(); ++i) {
        Point const a = world[i];
        Point const b = i + 1 < world.size() ? world[i + 1] : world[i];
        int const c0 = std::max(0, grid::columnOf(level, std::min(a.x, b.x) - pad));
        int const c1 = std::min(last, grid::columnOf(level, std::max(a.x, b.x) + pad));
        int const r0 = std::max(0, grid::rowOf(level, std::max(a.y, b.y) + pad));
        int const r1 = std::min(last, grid::rowOf(level, std::min(a.y, b.y) - pad));
        for (int c = c0; c <= c1; ++c) {
            for (int r = r0; r <= r1; ++r) tiles.insert({c, r});
        }
    }
    return {tiles.begin(), tiles.end()};
}

}  // namespace varmo::sampledata
