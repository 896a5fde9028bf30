#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/protocol/QMCoordConverterProtocol.h"
#include "varmo/api/protocol/QMLoggerProtocol.h"
#include "varmo/api/view/AnimationInterpolation.h"

namespace varmo::sdk::doubles {

// A converter that records each call (operation, argument) and answers a
// value fixed per operation, so a test sees which operation was reached
// and that argument and answer travel unchanged.
class RecordingConverter : public QMCoordConverterProtocol {
public:
    struct Call {
        std::string operation;
        double first;
        double second;
    };

    // The answer of the operation with this index (order of the protocol).
    static std::pair<double, double> answerOf(std::size_t index) {
        return {100.25 + static_cast<double>(index), -(7.5 + static_cast<double>(index))};
    }

    std::vector<Call> calls;
    // What fromWTMToWGS84 answers; the others answer answerOf(index).
    GeoCoordinate wtmToWgs{answerOf(3).first, answerOf(3).second};

    CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate c) override {
        return cartesian("fromWGS84ToVarmo", c, 0);
    }
    GeoCoordinate fromVarmoToWGS84(CartesianCoordinate c) override { return geo("fromVarmoToWGS84", c, 1); }
    CartesianCoordinate fromWGS84ToWTM(GeoCoordinate c) override { return cartesian("fromWGS84ToWTM", c, 2); }
    GeoCoordinate fromWTMToWGS84(CartesianCoordinate c) override {
        calls.push_back({"fromWTMToWGS84", c.x, c.y});
        return wtmToWgs;
    }
    CartesianCoordinate fromWTMToVarmo(CartesianCoordinate c) override {
        return cartesian("fromWTMToVarmo", c, 4);
    }
    CartesianCoordinate fromVarmoToWTM(CartesianCoordinate c) override {
        return cartesian("fromVarmoToWTM", c, 5);
    }
    CartesianCoordinate fromWTMToQuarn(CartesianCoordinate c) override {
        return cartesian("fromWTMToQuarn", c, 6);
    }
    CartesianCoordinate fromQuarnToWTM(CartesianCoordinate c) override {
        return cartesian("fromQuarnToWTM", c, 7);
    }
    GeoCoordinate fromQuarnToWGS84(CartesianCoordinate c) override { return geo("fromQuarnToWGS84", c, 8); }
    CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate c) override {
        return cartesian("fromQuarnToVarmo", c, 9);
    }
    CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate c) override {
        return cartesian("fromWGS84ToQuarn", c, 10);
    }
    CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate c) override {
        return cartesian("fromVarmoToQuarn", c, 11);
    }

private:
    CartesianCoordinate cartesian(char const* operation, GeoCoordinate c, std::size_t index) {
        calls.push_back({operation, c.longitude, c.latitude});
        return {answerOf(index).first, answerOf(index).second};
    }
    CartesianCoordinate cartesian(char const* operation, CartesianCoordinate c, std::size_t index) {
        calls.push_back({operation, c.x, c.y});
        return {answerOf(index).first, answerOf(index).second};
    }
    GeoCoordinate geo(char const* operation, CartesianCoordinate c, std::size_t index) {
        calls.push_back({operation, c.x, c.y});
        return {answerOf(index).first, answerOf(index).second};
    }
};

// Records the warnings; the other levels are not used by the public objects.
class RecordingLogger : public QMLoggerProtocol {
public:
    std::vector<std::string> warnings;

    void logDebug(std::string const&) override {}
    void logInfo(std::string const&) override {}
    void logError(std::string const&) override {}
    void logWarn(std::string const& message) override { warnings.push_back(message); }
};

// A host's own effect of an animator's effect interface (Effect), holding
// nothing: what a manager that accepts only its own effect kinds refuses.
template <class Effect>
class InertEffect final : public Effect {
public:
    AnimationInterpolation interpolation() const override { return {}; }
    void setInterpolation(AnimationInterpolation) override {}
    bool hideAtStop() const override { return false; }
    void setHideAtStop(bool) override {}
    std::uint64_t playCount() const override { return 1; }
    void setPlayCount(std::uint64_t) override {}
};

}  // namespace varmo::sdk::doubles
