#include "varmo/geometry/style/StyleManager.h"

#include "varmo/common/Log.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::style {

StyleManager::StyleManager(view::IRenderView const& view_) : view(&view_) {}

void StyleManager::initialize() {
    auto made = factory::StyleFactory::CreateStylesSet();
    made->initialize();
    made->setName("default");
    {
        Guard guard(lock);
        defaultSet = made;
        version.bump();
    }
    addStylesSet(made);
}

void StyleManager::release() {
    clear();
    std::shared_ptr<IStylesSet> last;
    {
        Guard guard(lock);
        last.swap(defaultSet);
        version.bump();
    }
    if (last) {
        last->release(view->getGraphicsDevice());
    }
}

void StyleManager::addStylesSet(std::shared_ptr<IStylesSet> const& set) {
    if (!set) {
        return;
    }
    std::string const key = set->getName();
    bool taken = false;
    {
        Guard guard(lock);
        auto const [at, added] = sets.emplace(key, set);
        if (added) {
            version.bump();
        }
        taken = !added && at->second != set;
    }
    if (taken) {
        // The first set of a name stays; a second one would otherwise be
        // lost without a word, and its layer drawn with the first's styles.
        common::log2Warn(common::kTagCore,
                         "styles set \"%s\" is already held: the new set of that name is not added",
                         key.c_str());
    }
}

void StyleManager::removeStylesSet(std::string const& name) {
    // The set itself is dropped after the lock is let go.
    std::shared_ptr<IStylesSet> removed;
    {
        Guard guard(lock);
        auto const found = sets.find(name);
        if (found != sets.end()) {
            removed = std::move(found->second);
            sets.erase(found);
            version.bump();
        }
    }
}

void StyleManager::removeStylesSet(std::shared_ptr<IStylesSet> const& set) {
    if (set) {
        removeStylesSet(set->getName());
    }
}

std::shared_ptr<IStylesSet> StyleManager::getStylesSet(std::string const& name) const {
    return base::concurrency::ThreadLocalLookup<IStylesSet>::get(version, name, [&](std::uint64_t* stamp) {
        Guard guard(lock);
        *stamp = version.current();
        auto const found = sets.find(name);
        return found != sets.end() ? found->second : defaultSet;
    });
}

std::shared_ptr<IStylesSet> StyleManager::getDefaultStylesSet() const {
    Guard guard(lock);
    return defaultSet;
}

void StyleManager::clear() {
    std::map<std::string, std::shared_ptr<IStylesSet>> taken;
    {
        Guard guard(lock);
        taken.swap(sets);
        version.bump();
    }
    auto* device = view->getGraphicsDevice();
    for (auto const& [key, set] : taken) {
        set->release(device);
    }
}

std::size_t StyleManager::getStylesSetCount() const {
    Guard guard(lock);
    return sets.size();
}

}  // namespace varmo::geometry::style
