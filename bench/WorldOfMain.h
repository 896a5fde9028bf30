#pragma once

#include <memory>

namespace varmo::bench {

// A benchmark binary's world (an engine, a host, a served map): made by the
// first benchmark that asks for it and ended by main once the runs are done.
// Left to the exit's static destructors, its engine would still answer
// downloads while objects it uses are already gone.
template <class World>
class WorldOfMain {
public:
    World& get() {
        if (!made_) {
            made_ = std::make_unique<World>();
        }
        return *made_;
    }
    void end() { made_.reset(); }

private:
    std::unique_ptr<World> made_;
};

}  // namespace varmo::bench
