#pragma once

#include <cstdint>

namespace varmo::panorama::event {

// The types of the events on a panorama view's panorama dispatcher
// (category 200); the type is the dispatch key.
enum PanoramaEventType : std::uint32_t {
    // The answer to a panorama request; code: PanoramaRequestEventActionType.
    PanoramaEventTypeRequest = 0,
    // The answer to a range search; same codes, the range-search record is
    // the listener's second argument on success.
    PanoramaEventTypeSearch = 1,
    // What the sphere shows changed; code: PanoramaStateEventActionType.
    PanoramaEventTypeState = 2,
};

// The outcome of a request or a search: the code the host sees.
enum PanoramaRequestEventActionType : std::uint32_t {
    PanoramaRequestResultReceived = 0,
    // The document was no JSON.
    PanoramaRequestFailed = 1,
    PanoramaRequestNoResult = 2,
    // The document was empty (no body); the host sees a failed request.
    PanoramaRequestEmptyDocument = 3,
    // Never fired by the engine.
    PanoramaRequestInvalid = 4,
    // The range search answered a record of an unexpected class; the host
    // is not told.
    PanoramaRequestUnexpectedRecord = 6,
};

// The codes of the state events (type 2).
enum PanoramaStateEventActionType : std::uint32_t {
    // The sphere switched to the panorama of the last request result.
    PanoramaStateSwitchedToResult = 0,
    // The sphere switched to a past shot.
    PanoramaStateSwitchedToPast = 1,
    // moveTo had no result, or an index beyond the past shots.
    PanoramaStateNoSuchShot = 2,
    // moveTo while moving, or the panorama is already on the sphere.
    PanoramaStateUnchanged = 3,
    // The new panorama is in place with its preview visible; requests are
    // accepted again.
    PanoramaStatePositioned = 4,
};

}  // namespace varmo::panorama::event
