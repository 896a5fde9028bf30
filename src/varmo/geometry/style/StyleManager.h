#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/concurrency/ThreadLocalLookup.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/style/IStyleManager.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::style {

// A view's styles sets. Tile importers look sets up from content workers
// while the render thread adds, removes and releases them, so the table is
// guarded like a set's own and lookups return shared pointers by value. A
// lookup is answered from the calling thread's cache while the table is
// unchanged, so workers looking sets up at once do not contend.
class StyleManager : public base::object::ObjectBase<IStyleManager> {
public:
    explicit StyleManager(view::IRenderView const& view);

    // Makes, initialises and registers the "default" set.
    void initialize() override;
    // clear(), then the default set is released and dropped.
    void release() override;
    void addStylesSet(std::shared_ptr<IStylesSet> const& set) override;
    void removeStylesSet(std::string const& name) override;
    void removeStylesSet(std::shared_ptr<IStylesSet> const& set) override;
    std::shared_ptr<IStylesSet> getStylesSet(std::string const& name) const override;
    std::shared_ptr<IStylesSet> getDefaultStylesSet() const override;
    // The sets leave the table first, then each is released in name order
    // on the view's device.
    void clear() override;

    std::size_t getStylesSetCount() const;

private:
    using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;

    std::map<std::string, std::shared_ptr<IStylesSet>> sets;
    std::shared_ptr<IStylesSet> defaultSet;
    view::IRenderView const* view;
    mutable base::concurrency::Spinlock lock{200};
    // Bumped under the lock after every change of the table or the default.
    base::concurrency::LookupVersion version;
};

}  // namespace varmo::geometry::style
