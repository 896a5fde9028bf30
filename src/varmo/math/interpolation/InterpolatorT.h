#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "varmo/math/interpolation/InterpolationMethod.h"
#include "varmo/math/interpolation/InterpolationT.h"

namespace varmo::math::interpolation {

// Animates one value from a start to an end value along an easing curve.
// The caller owns the clock and passes the elapsed time to interpolate().
// The curve is resolved to a shared callable once, by setMethod, so
// interpolate() is one indirect call with no lookup and no allocation.
template <class R, class T>
class InterpolatorT {
public:
    // A plain function pointer: evaluation is one indirect call.
    using Method = T (*)(R, T const&, T const&, R);
    using MethodHandle = std::shared_ptr<Method const>;

    InterpolatorT() : _method(GetMethod(InterpolationMethod::Linear)) {}

    // The callable of an id, shared by every interpolator of this type that
    // selected it; an empty handle for an id outside the enumeration.
    static MethodHandle GetMethod(InterpolationMethod id) {
        auto const index = static_cast<std::size_t>(static_cast<std::int32_t>(id));
        auto const& table = _Methods();
        return index < table.size() ? table[index] : MethodHandle{};
    }

    void setMethod(InterpolationMethod id) { _method = GetMethod(id); }
    // Durations below 1 (and NaN) become 1, so the curve is never divided by
    // zero and a zero-length animation ends on its first step.
    void setDuration(R d) noexcept { _duration = d > R(1) ? d : R(1); }
    void setStartValue(T const& v) noexcept {
        _startValue = v;
        _calculateDelta();
    }
    void setEndValue(T const& v) noexcept {
        _endValue = v;
        _calculateDelta();
    }
    T const& getStartValue() const noexcept { return _startValue; }
    T const& getEndValue() const noexcept { return _endValue; }
    T getCurrentValue() const noexcept { return _currentValue; }

    // Evaluates the curve at t held in [1, duration]; true once t has reached
    // the duration. With no curve selected (an unknown id) the current value
    // stays as it is and the animation counts as finished.
    bool interpolate(R t) {
        R const s = t > R(1) ? t : R(1);  // NaN takes the lower bound too
        bool const finished = s >= _duration;
        if (!_method) {
            return true;
        }
        R const at = _duration <= s ? _duration : s;
        _currentValue = (*_method)(at, _startValue, _delta, _duration);
        return finished;
    }

private:
    void _calculateDelta() noexcept { _delta = _endValue - _startValue; }

    using Table = std::array<MethodHandle, InterpolationMethodCount>;

    // Built once, under the guard of a function-local static, on the first
    // GetMethod of this instantiation; read-only afterwards, so any thread
    // may look an id up without a lock.
    static Table const& _Methods() {
        static Table const table = [] {
            using E = InterpolationT<R, T>;
            Table t;
            t[0] = std::make_shared<Method const>(&E::Linear);
            t[1] = std::make_shared<Method const>(&E::QuadraticIn);
            t[2] = std::make_shared<Method const>(&E::QuadraticOut);
            t[3] = std::make_shared<Method const>(&E::QuadraticInOut);
            t[4] = std::make_shared<Method const>(&E::CubicIn);
            t[5] = std::make_shared<Method const>(&E::CubicOut);
            t[6] = std::make_shared<Method const>(&E::CubicInOut);
            t[7] = std::make_shared<Method const>(&E::QuarticIn);
            t[8] = std::make_shared<Method const>(&E::QuarticOut);
            t[9] = std::make_shared<Method const>(&E::QuarticInOut);
            t[10] = std::make_shared<Method const>(&E::QuinticIn);
            t[11] = std::make_shared<Method const>(&E::QuinticOut);
            t[12] = std::make_shared<Method const>(&E::QuinticInOut);
            t[13] = std::make_shared<Method const>(&E::SignIn);
            t[14] = std::make_shared<Method const>(&E::SignOut);
            t[15] = std::make_shared<Method const>(&E::SignInOut);
            return t;
        }();
        return table;
    }

    R _duration{1};
    T _startValue{};
    T _endValue{};
    T _delta{};
    T _currentValue{};
    MethodHandle _method;
};

extern template class InterpolatorT<double, double>;
extern template class InterpolatorT<float, float>;
extern template class InterpolatorT<double, algebra::Vector2T<double, double>>;
extern template class InterpolatorT<float, algebra::Vector2T<float, float>>;
extern template class InterpolatorT<double, algebra::Vector3T<double, double>>;
extern template class InterpolatorT<float, algebra::Vector3T<float, float>>;
extern template class InterpolatorT<double, algebra::Vector4T<double, double>>;
extern template class InterpolatorT<float, algebra::Vector4T<float, float>>;
extern template class InterpolatorT<double, algebra::EulerAngleT<double, double>>;
extern template class InterpolatorT<float, algebra::EulerAngleT<float, float>>;

}  // namespace varmo::math::interpolation
