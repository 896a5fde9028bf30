#pragma once

#include <cstdint>
#include <string>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/TimeInterpolatorT.h"

namespace varmo::app::api::animation {

// The timing machine of a mover of one object (a POI, an info window): a
// linear clock of the steady clock and one registration for the engine's
// update event while running and enabled. The clock keeps running while the
// mover is disabled, so a mover re-enabled late jumps to where its time
// says, or ends at once.
class MoverBase : public ApiObjectBase<IApiObject> {
public:
    using Interpolator = base::toolkit::TimeInterpolatorT<float>;

    MoverBase(IAppEngine* engine, view::IRenderView* view, std::string const& name);

    // Ends the movement where it is.
    void stop();
    bool isRunning() const { return _running; }
    bool isListening() const { return _listening; }
    // The per-frame step.
    void onUpdate(base::event::Event const& event);

protected:
    // Runs the clock from the elapsed time it holds over `duration`.
    void _start(std::uint32_t duration);
    // `progress` runs linearly from 0 to exactly 1 at the end.
    virtual void _apply(float progress) = 0;
    void _listen(bool on);

    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

    Interpolator _interpolator;
    bool _running = false;

private:
    base::event::EventListenerPtr _updateListener;
    bool _listening = false;
};

}  // namespace varmo::app::api::animation
