#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/api/shape/Shape.h"
#include "varmo/api/shape/ShapeHandleBase.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/PublicLogger.h"

namespace varmo::sdk::detail {

/// What a batch add settled before anything is sent: the shapes to hand
/// back (found and new, in input order) and the IDs and options of the new
/// ones, pairwise.
template <class Handle, class Options>
struct ShapeBatch {
    ShapeList<Handle> result;
    std::vector<std::string> ids;
    std::vector<std::shared_ptr<Options>> options;
};

/// The only local record of which shape object answers which ID, for a shape
/// layer or the dimming screen. One ID names one shape whatever its kind,
/// because the engine keeps one ID set for all shapes of a layer (and of the
/// dimming screen) and refuses a second record under a held ID. Generated IDs
/// are the prefix and a counter that only grows: a removed shape's number is
/// never handed out again, so a late completion or a host's stale ID never
/// meets a newer shape.
class ShapeTable {
public:
    explicit ShapeTable(std::string idPrefix) : idPrefix_(std::move(idPrefix)) {}

    /// Settles the ID of a single add: the options' own when it is free, a
    /// generated one when they carry none. Empty or invalid options, a point
    /// refusedGeometry refuses, and an ID held by a shape of any kind, log
    /// the kind's warning (in that order) and answer none.
    template <class Options>
    std::optional<std::string> admitOne(std::shared_ptr<Options> const& options, std::string_view kind) {
        if (!options || !options->isValid()) {
            PublicLogger::logWarn("Invalid " + std::string(kind) + "Options.");
            return std::nullopt;
        }
        if (auto const bad = refusedGeometry(*options)) {
            warnRefused(("add" + std::string(kind)).c_str(), *bad);
            return std::nullopt;
        }
        if (auto const& given = options->shapeID()) {
            if (holds(*given)) {
                PublicLogger::logWarn(std::string(kind) + " ID already exists.");
                return std::nullopt;
            }
            return *given;
        }
        return makeID();
    }

    /// A single add up to the message: settles the ID, makes the shape with
    /// `make(id, options)` and stores it. A refusal hands none to `callback`
    /// at once and answers none.
    template <class Handle, class Options, class Make>
    std::shared_ptr<Handle> addOne(std::shared_ptr<Options> const& options, std::string_view kind,
                                   ShapeCallback<Handle> const& callback, Make&& make) {
        auto const id = admitOne(options, kind);
        if (!id) {
            if (callback) {
                callback(nullptr);
            }
            return nullptr;
        }
        std::shared_ptr<Handle> shape = make(*id, options);
        store(shape);
        return shape;
    }

    /// Removes the shape of this kind under the ID: clears its view so its own
    /// commands fall silent, runs `send()` while the table still holds it,
    /// then forgets it. Another kind's shape or an unknown ID: nothing.
    template <class Handle, class Send>
    void removeOne(std::string const& id, Send&& send) {
        auto const shape = find<Handle>(id);
        if (!shape) {
            return;
        }
        shape->setView({});
        std::forward<Send>(send)();
        shapes_.erase(id);
    }

    /// Settles a batch add in input order; `make(id, options)` makes a new
    /// shape, which is stored here at once. Empty and invalid options are
    /// skipped, and so are options with a point refusedGeometry refuses,
    /// each with one warning naming its index in `list` and the point
    /// ("addPolygonShapes refused: options 2, polygon 0 exterior ring point
    /// 1 …"); an ID held by a shape of this kind hands that shape back and
    /// sends nothing for it; an ID held by a shape of another kind is skipped
    /// as well, since the engine would refuse the record and the held shape
    /// would drop out of this table while the engine still draws it.
    template <class Handle, class Options, class Make>
    ShapeBatch<Handle, Options> admitBatch(std::vector<std::shared_ptr<Options>> const& list, std::string_view kind,
                                           Make&& make) {
        ShapeBatch<Handle, Options> batch;
        batch.result.reserve(list.size());
        batch.ids.reserve(list.size());
        batch.options.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto const& options = list[i];
            if (!options || !options->isValid()) {
                continue;
            }
            if (auto const bad = refusedGeometry(*options)) {
                warnRefused(("add" + std::string(kind) + "s").c_str(), "options " + std::to_string(i) + ", " + *bad);
                continue;
            }
            std::string id;
            if (auto const& given = options->shapeID()) {
                if (holds(*given)) {
                    if (auto found = find<Handle>(*given)) {
                        batch.result.push_back(std::move(found));
                    }
                    continue;
                }
                id = *given;
            } else {
                id = makeID();
            }
            std::shared_ptr<Handle> shape = make(id, options);
            store(shape);
            batch.result.push_back(shape);
            batch.ids.push_back(std::move(id));
            batch.options.push_back(options);
        }
        return batch;
    }

    void store(std::shared_ptr<ShapeHandleBase> const& shape) { shapes_[shape->shapeID()] = shape; }

    bool holds(std::string const& id) const { return shapes_.contains(id); }

    /// The shape under the ID when it is of this kind.
    template <class Handle>
    std::shared_ptr<Handle> find(std::string const& id) const {
        auto const found = shapes_.find(id);
        return found == shapes_.end() ? nullptr : std::dynamic_pointer_cast<Handle>(found->second);
    }

    /// The shapes of this kind under the IDs, in their order (a repeated ID
    /// gives its shape again); nothing when none is found.
    template <class Handle>
    std::optional<ShapeList<Handle>> findEach(std::vector<std::string> const& ids) const {
        ShapeList<Handle> found;
        for (auto const& id : ids) {
            if (auto shape = find<Handle>(id)) {
                found.push_back(std::move(shape));
            }
        }
        if (found.empty()) {
            return std::nullopt;
        }
        return found;
    }

    template <class Handle>
    ShapeList<Handle> all() const {
        ShapeList<Handle> found;
        for (auto const& [id, shape] : shapes_) {
            if (auto kind = std::dynamic_pointer_cast<Handle>(shape)) {
                found.push_back(std::move(kind));
            }
        }
        return found;
    }

    /// The IDs held, of any kind, in request order, repeats kept.
    std::vector<std::string> held(std::vector<std::string> const& ids) const {
        std::vector<std::string> found;
        for (auto const& id : ids) {
            if (holds(id)) {
                found.push_back(id);
            }
        }
        return found;
    }

    /// Takes the shapes of this kind under the IDs out of the table, each
    /// once, after clearing its view so its own commands fall silent; answers
    /// their IDs in request order.
    template <class Handle>
    std::vector<std::string> takeOutEach(std::vector<std::string> const& ids) {
        std::vector<std::string> removed;
        for (auto const& id : ids) {
            if (auto shape = find<Handle>(id)) {
                shape->setView({});
                shapes_.erase(id);
                removed.push_back(id);
            }
        }
        return removed;
    }

    /// The shapes keep their views.
    void clear() { shapes_.clear(); }

private:
    std::string makeID() {
        std::string id;
        do {
            id = idPrefix_ + std::to_string(idNum_++);
        } while (holds(id));
        return id;
    }

    std::string idPrefix_;
    std::int64_t idNum_ = 0;
    std::unordered_map<std::string, std::shared_ptr<ShapeHandleBase>> shapes_;
};

/// Completions hold shapes weakly: a host that dropped a shape, which was
/// then removed, gets it reported as gone.
template <class Handle>
std::vector<std::weak_ptr<Handle>> weakly(ShapeList<Handle> const& shapes) {
    return {shapes.begin(), shapes.end()};
}

template <class Handle>
ShapeList<Handle> stillAlive(std::vector<std::weak_ptr<Handle>> const& shapes) {
    ShapeList<Handle> alive;
    for (auto const& weak : shapes) {
        if (auto shape = weak.lock()) {
            alive.push_back(std::move(shape));
        }
    }
    return alive;
}

}  // namespace varmo::sdk::detail
