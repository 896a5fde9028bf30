#include "varmo/geometry/line/processing/PolylineSimplifier.h"

#include <cstddef>
#include <iterator>

namespace varmo::geometry::line::processing {

namespace {

using Vector2 = PolylineSimplifier::Vector2;

// The radial pass, handing each kept point to `keep` in order.
template <class Keep>
void radialPass(PolylineSimplifier::Iterator first, PolylineSimplifier::Iterator last, double tolerance,
                Keep&& keep) {
    auto const n = std::distance(first, last);
    double const t2 = tolerance * tolerance;
    if (t2 == 0.0 || n <= 2) {
        for (auto it = first; it != last; ++it) {
            keep(*it);
        }
        return;
    }
    Vector2 key = *first;
    keep(key);
    auto const end = std::prev(last);
    for (auto it = std::next(first); it != end; ++it) {
        // A point exactly at the tolerance survives.
        if (it->distanceSquared(key) >= t2) {
            key = *it;
            keep(key);
        }
    }
    keep(*end);
}

// Runs the core over flat coordinates and appends the kept points.
void appendKept(PolylineSimplifier::Points* out, std::vector<double> const& coords, double tolerance) {
    std::size_t const count = coords.size() / 2;
    std::vector<unsigned char> keys(count);
    PolylineSimplifier::DPHelper::Approximate(coords.data(), static_cast<long>(coords.size()), tolerance,
                                              keys.data());
    for (std::size_t i = 0; i < count; ++i) {
        if (keys[i] == 1) {
            out->emplace_back(coords[2 * i], coords[2 * i + 1]);
        }
    }
}

}  // namespace

bool PolylineSimplifier::SimplifyDouglasPeucker(Points* out, Iterator first, Iterator last, double tolerance,
                                                double dpTolerance) {
    auto const n = std::distance(first, last);
    if (n <= 1) {
        return false;
    }
    double const shortest = tolerance * 0.5;
    if (n == 2) {
        if (first->distance(*std::next(first)) > shortest) {
            out->push_back(*first);
            out->push_back(*std::next(first));
            return true;
        }
        return false;
    }
    std::size_t const before = out->size();
    // The radial pass writes straight into the core's flat array.
    std::vector<double> coords;
    coords.reserve(static_cast<std::size_t>(n) * 2);
    radialPass(first, last, tolerance, [&coords](Vector2 const& p) {
        coords.push_back(p.x);
        coords.push_back(p.y);
    });
    appendKept(out, coords, dpTolerance);
    std::size_t const added = out->size() - before;
    if (added >= 3) {
        return true;
    }
    // Both ends always stay, so two points are left: judge them alone,
    // whatever the output held before.
    if (added == 2 && (*out)[before].distance((*out)[before + 1]) > shortest) {
        return true;
    }
    out->resize(before);
    return false;
}

void PolylineSimplifier::SimplifyRadiarDistance(Points* out, Iterator first, Iterator last,
                                                double tolerance) {
    radialPass(first, last, tolerance, [out](Vector2 const& p) { out->push_back(p); });
}

void PolylineSimplifier::SimplifyRadiarDistance(Points* out, Iterator first, Iterator last,
                                                LengthIterator lengths, double tolerance) {
    auto const n = std::distance(first, last);
    if (tolerance == 0.0 || n <= 2) {
        out->insert(out->end(), first, last);
        return;
    }
    out->push_back(*first);
    double accumulated = 0.0;
    for (decltype(std::distance(first, last)) i = 1; i < n - 1; ++i) {
        accumulated += lengths[i];
        if (accumulated >= tolerance) {
            out->push_back(first[i]);
            accumulated = 0.0;
        }
    }
    out->push_back(first[n - 1]);
}

void PolylineSimplifier::Approximate(Points* out, Iterator first, Iterator last, double tolerance) {
    if (first == last) {
        return;
    }
    std::vector<double> coords;
    coords.reserve(static_cast<std::size_t>(std::distance(first, last)) * 2);
    for (auto it = first; it != last; ++it) {
        coords.push_back(it->x);
        coords.push_back(it->y);
    }
    appendKept(out, coords, tolerance);
}

void PolylineSimplifier::MakeCurvePoints(Points* out, Vector2 const& from, Vector2 const& to, double bulge,
                                         double step) {
    double const length = from.distance(to);
    Vector2 const direction = (to - from).normalizedCopy();
    Vector2 const side = direction.cross();
    Vector2 const control = (from + to) * 0.5 + side * (bulge * length);
    double const dt = step / length;
    // A step of zero, below zero or not a number would never reach the end.
    if (!(dt > 0.0) || dt >= 1.0) {
        out->push_back(from);
        out->push_back(to);
        return;
    }
    double u = 0.0;
    while (u < 1.0) {
        double const v = 1.0 - u;
        out->push_back(from * (v * v) + to * (u * u) + control * (2.0 * u * v));
        double const next = u + dt;
        // A step too small to move u any further ends the arc.
        if (next == u) {
            break;
        }
        u = next;
    }
    out->push_back(to);
}

void PolylineSimplifier::DPHelper::Approximate(const double* coords, long coordCount, double tolerance,
                                               unsigned char* keys) {
    long const count = coordCount / 2;
    if (count < 1) {
        return;
    }
    for (long i = 0; i < count; ++i) {
        keys[i] = 0;
    }
    keys[0] = 1;
    keys[count - 1] = 1;
    double const t2 = tolerance * tolerance;
    std::vector<SubPoly> work;
    work.push_back({0, (count - 1) * 2});
    while (!work.empty()) {
        SubPoly const item = work.back();
        work.pop_back();
        auto const [k, d2] = FindKey(coords, static_cast<long>(item.first), static_cast<long>(item.last));
        if (k != 0 && d2 > t2) {
            keys[k / 2] = 1;
            // (first, k) goes on last so that it is taken next.
            work.push_back({k, item.last});
            work.push_back({item.first, k});
        }
    }
}

std::pair<long, double> PolylineSimplifier::DPHelper::FindKey(const double* coords, long first, long last) {
    Vector2 const s1(coords[first], coords[first + 1]);
    Vector2 const s2(coords[last], coords[last + 1]);
    Vector2 const v = s2 - s1;
    double const c2 = v.dot(v);
    long best = 0;
    double bestD2 = 0.0;
    for (long i = first + 2; i < last; i += 2) {
        Vector2 const p(coords[i], coords[i + 1]);
        double const c1 = (p - s1).dot(v);
        double d2 = 0.0;
        if (c1 <= 0.0) {
            d2 = p.distanceSquared(s1);
        } else if (c2 <= c1) {
            d2 = p.distanceSquared(s2);
        } else {
            // The factor stays in single precision: a wider one would move
            // which points a level keeps.
            float const f = c2 == 0.0 ? 0.0f : static_cast<float>(c1) / static_cast<float>(c2);
            d2 = p.distanceSquared(s1 + v * static_cast<double>(f));
        }
        if (d2 >= bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    return {best, bestD2};
}

}  // namespace varmo::geometry::line::processing
