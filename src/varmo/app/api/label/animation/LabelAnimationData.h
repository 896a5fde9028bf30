#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/app/api/animation/InterpolationData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::label::animation {

// A fall of POIs from above onto their places, repeated playCount times.
struct DropAnimationData {
    std::string id;
    // Screen pixels at the reference scale.
    float pixelHeight = 500.0f;
    api::animation::InterpolationData interpolation;
    bool hideAtStop = false;
    bool removeAtStop = false;
};

// Key frames: alpha, scale and rotation are the values a POI reaches at the
// end of the frame; method is an InterpolationMethod value; durations in
// milliseconds.
struct AlphaAnimationData {
    float alpha = 1.0f;
    std::int32_t method = 0;
    std::uint32_t duration = 100;
};

struct ScaleAnimationData {
    math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
    std::int32_t method = 0;
    std::uint32_t duration = 100;
};

struct ScaleAlphaAnimationData {
    math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
    float alpha = 1.0f;
    std::int32_t method = 0;
    std::uint32_t duration = 100;
};

struct TransformAnimationData {
    // Screen pixels at the reference scale, from where the POI stood when
    // the frame began.
    math::algebra::Vector2T<float, float> translation{0.0f, 0.0f};
    math::algebra::Vector2T<float, float> scale{1.0f, 1.0f};
    // Radians, the POI's own orientation.
    float rotation = 0.0f;
    float alpha = 1.0f;
    std::int32_t method = 0;
    std::uint32_t duration = 100;
};

// Key frames played once each, in order; the list must not be empty (the
// label manager puts one neutral frame into an empty list).
template <class Frame>
struct KeyFrameAnimationDatas {
    std::string id;
    std::vector<Frame> datas;
    bool hideAtStop = false;
    // Give every POI back the values it had when it was added.
    bool resetAtStop = true;
    bool removeAtStop = false;
};

using AlphaAnimationDatas = KeyFrameAnimationDatas<AlphaAnimationData>;
using ScaleAnimationDatas = KeyFrameAnimationDatas<ScaleAnimationData>;
using ScaleAlphaAnimationDatas = KeyFrameAnimationDatas<ScaleAlphaAnimationData>;
using TransformAnimationDatas = KeyFrameAnimationDatas<TransformAnimationData>;

}  // namespace varmo::app::api::label::animation
