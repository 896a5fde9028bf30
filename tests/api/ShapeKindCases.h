/*
 * Lets one test body run over several shape kinds whose owner methods differ in their handle and
 * options types. shapeKindCase takes those methods as member pointers and wraps them in functions
 * that speak only of Shape, ShapeEntry and IDs. An add goes from entries through optionsFor to the
 * owner, and the handles it returns are widened to Shape on the way back. Callbacks write text
 * into a CallbackLog that the test owns and that has to outlive any callback still pending.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/Shape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk::doubles {

// One options entry of a test: the wanted ID (none: generated) and whether
// its geometry passes the kind's check (a polygon ring of 3 points or a line
// of 2, against one point short).
struct ShapeEntry {
    // Without a value, optionsFor picks the create overload that takes no ID.
    std::optional<std::string> id;
    bool valid = true;
};

// The style set every test entry names; messages render options by it.
inline constexpr char kEntryStyle[] = "style";

// Builds the options of one entry with a single polygon or line. The geometry setter and point
// type depend on the class, so the branch is chosen at compile time; a class not named in the
// first three branches falls into the last one and has to offer setPolylines with map lines.
template <class Options>
std::shared_ptr<Options> optionsFor(ShapeEntry const& entry) {
    auto options = entry.id ? Options::create(*entry.id, kEntryStyle, 3) : Options::create(kEntryStyle, 3);
    if constexpr (std::is_same_v<Options, PolygonShapeOptions>) {
        // Starts one point short; a valid entry gets the third corner (0, 0.01), an invalid one
        // stays at two points.
        Polygon::Ring ring{{0, 0}, {0.01, 0}};
        if (entry.valid) {
            ring.push_back({0, 0.01});
        }
        options->setPolygons({Polygon::create(ring, std::nullopt, 0)});
    } else if constexpr (std::is_same_v<Options, MapPolygonShapeOptions>) {
        MapPolygon::Ring ring{MapPoint::create(127, 37), MapPoint::create(127.01, 37)};
        if (entry.valid) {
            ring.push_back(MapPoint::create(127, 37.01));
        }
        options->setPolygons({MapPolygon::create(ring, std::nullopt, 0)});
    } else if constexpr (std::is_same_v<Options, PolylineShapeOptions>) {
        // One point alone is the invalid line; the second makes it valid.
        std::vector<platform::Point> line{{0, 0}};
        if (entry.valid) {
            line.push_back({0.01, 0.01});
        }
        options->setPolylines({Polyline::create(line, 0)});
    } else {
        std::vector<std::shared_ptr<MapPoint>> line{MapPoint::create(127, 37)};
        if (entry.valid) {
            line.push_back(MapPoint::create(127.01, 37.01));
        }
        options->setPolylines({MapPolyline::create(line, 0)});
    }
    return options;
}

// What an answer or a callback carried, as text: a shape's ID or "none";
// a list "[a,b]" or "nothing".
inline std::string shapeText(std::shared_ptr<Shape> const& shape) {
    return shape ? shape->shapeID() : "none";
}
// Keeps an absent list apart from an empty one: no value gives "nothing", an empty list "[]", and
// a shape "a" followed by a null pointer "[a,none]".
inline std::string shapeText(std::optional<std::vector<std::shared_ptr<Shape>>> const& shapes) {
    if (!shapes) {
        return "nothing";
    }
    std::string text = "[";
    for (std::size_t i = 0; i < shapes->size(); ++i) {
        text += (i == 0 ? "" : ",") + shapeText((*shapes)[i]);
    }
    return text + "]";
}

// What the callbacks of a test received, in call order.
using CallbackLog = std::vector<std::string>;

using AnyShapes = std::vector<std::shared_ptr<Shape>>;

// A vector of handle pointers does not convert to a vector of Shape pointers, so the elements are
// copied over in order, sharing ownership. An absent list stays absent instead of turning into an
// empty one.
template <class Handle>
std::optional<AnyShapes> anyShapes(std::optional<ShapeList<Handle>> const& shapes) {
    if (!shapes) {
        return std::nullopt;
    }
    return AnyShapes(shapes->begin(), shapes->end());
}

// One shape kind of an owner (a shape layer or the dimming screen) with its
// operations reached alike: a table of kinds runs one test over all of
// them. A null CallbackLog adds or removes without a callback.
template <class Owner>
struct ShapeKindCase {
    // shapeKindCase fills this struct by position, so the order of the fields has to match its
    // return statement.
    std::string name;
    // The create message of the kind.
    std::string createMessage;
    // The shape type its removals send (layers only).
    std::string shapeType;
    std::function<std::shared_ptr<Shape>(Owner&, ShapeEntry const&, CallbackLog*)> addOne;
    std::function<std::optional<AnyShapes>(Owner&, std::vector<ShapeEntry> const&, CallbackLog*)> addSeveral;
    std::function<std::shared_ptr<Shape>(Owner const&, std::string const&)> get;
    std::function<std::optional<AnyShapes>(Owner const&, std::vector<std::string> const&)> getSeveral;
    // Has no absent answer, because the owner returns a plain list. The builder wraps that list in
    // an optional merely to reuse anyShapes, so it can dereference the result unchecked.
    std::function<AnyShapes(Owner const&)> getAll;
    std::function<void(Owner&, std::string const&, CallbackLog*)> removeOne;
    std::function<void(Owner&, std::vector<std::string> const&, CallbackLog*)> removeSeveral;
    std::function<void(Owner&, std::vector<std::string> const&)> show;
    std::function<void(Owner&, std::vector<std::string> const&)> hide;
};

// Owner, Handle and Options are deduced from the member pointers. Those that mention a handle have
// to agree on it, so pairing one kind's getter with another kind's add does not compile.
template <class Owner, class Handle, class Options>
ShapeKindCase<Owner> shapeKindCase(
    std::string name, std::string createMessage, std::string shapeType,
    std::shared_ptr<Handle> (Owner::*addOne)(std::shared_ptr<Options> const&, ShapeCallback<Handle>),
    std::optional<ShapeList<Handle>> (Owner::*addSeveral)(std::vector<std::shared_ptr<Options>> const&,
                                                          ShapeListCallback<Handle>),
    std::shared_ptr<Handle> (Owner::*get)(std::string const&) const,
    std::optional<ShapeList<Handle>> (Owner::*getSeveral)(std::vector<std::string> const&) const,
    ShapeList<Handle> (Owner::*getAll)() const,
    void (Owner::*removeOne)(std::string const&, std::function<void()>),
    void (Owner::*removeSeveral)(std::vector<std::string> const&, std::function<void()>),
    void (Owner::*show)(std::vector<std::string> const&),
    void (Owner::*hide)(std::vector<std::string> const&)) {
    // A null log yields an empty std::function, the form in which the owner is told that there is
    // no callback.
    auto const removal = [](CallbackLog* log) -> std::function<void()> {
        if (!log) {
            return {};
        }
        return [log] { log->push_back("removed"); };
    };
    // The functions capture by value, so the member pointers and the removal helper are copied and
    // the case may outlive this call. Only the log is held by address.
    return {
        std::move(name),
        std::move(createMessage),
        std::move(shapeType),
        [=](Owner& owner, ShapeEntry const& entry, CallbackLog* log) -> std::shared_ptr<Shape> {
            ShapeCallback<Handle> callback;
            if (log) {
                callback = [log](std::shared_ptr<Handle> shape) { log->push_back(shapeText(shape)); };
            }
            return (owner.*addOne)(optionsFor<Options>(entry), std::move(callback));
        },
        [=](Owner& owner, std::vector<ShapeEntry> const& entries, CallbackLog* log) {
            std::vector<std::shared_ptr<Options>> options;
            // Entries are neither filtered nor reordered: invalid ones and repeated IDs reach the
            // owner as the test wrote them.
            for (auto const& entry : entries) {
                options.push_back(optionsFor<Options>(entry));
            }
            ShapeListCallback<Handle> callback;
            if (log) {
                callback = [log](std::optional<ShapeList<Handle>> shapes) {
                    log->push_back(shapeText(anyShapes(shapes)));
                };
            }
            return anyShapes((owner.*addSeveral)(options, std::move(callback)));
        },
        [=](Owner const& owner, std::string const& id) -> std::shared_ptr<Shape> { return (owner.*get)(id); },
        [=](Owner const& owner, std::vector<std::string> const& ids) {
            return anyShapes((owner.*getSeveral)(ids));
        },
        [=](Owner const& owner) { return *anyShapes(std::optional<ShapeList<Handle>>((owner.*getAll)())); },
        [=](Owner& owner, std::string const& id, CallbackLog* log) { (owner.*removeOne)(id, removal(log)); },
        [=](Owner& owner, std::vector<std::string> const& ids, CallbackLog* log) {
            (owner.*removeSeveral)(ids, removal(log));
        },
        [=](Owner& owner, std::vector<std::string> const& ids) { (owner.*show)(ids); },
        [=](Owner& owner, std::vector<std::string> const& ids) { (owner.*hide)(ids); },
    };
}

}  // namespace varmo::sdk::doubles
