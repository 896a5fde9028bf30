#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/platform/metal/MTLPipelineTypes.h"

namespace varmo::platform::metal {

namespace detail {
struct ParsedShader;
}  // namespace detail

class MTLCompileOptions {
public:
    bool fastMathEnabled() const { return fastMathEnabled_; }
    void setFastMathEnabled(bool on) { fastMathEnabled_ = on; }
    MTLLanguageVersion languageVersion() const { return languageVersion_; }
    void setLanguageVersion(MTLLanguageVersion v) { languageVersion_ = v; }

    bool operator==(MTLCompileOptions const&) const = default;

private:
    bool fastMathEnabled_ = true;
    MTLLanguageVersion languageVersion_ = MTLLanguageVersion2_2;
};

// One entry point of a library. It keeps the parsed source alive.
class MTLFunction {
public:
    MTLFunction(std::shared_ptr<detail::ParsedShader const> shader, std::size_t index);

    std::string const& name() const;
    MTLFunctionType functionType() const;

    // For the pipeline compiler.
    detail::ParsedShader const& shader() const { return *shader_; }
    std::size_t functionIndex() const { return index_; }

private:
    std::shared_ptr<detail::ParsedShader const> shader_;
    std::size_t index_;
};

// What `MTLDevice::newLibraryWithSource` makes from a source that parsed.
class MTLLibrary {
public:
    MTLLibrary(std::shared_ptr<detail::ParsedShader const> shader, MTLCompileOptions options);

    // A new function object on every call; null for a name the library lacks.
    std::shared_ptr<MTLFunction> newFunctionWithName(std::string const& name) const;

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    // The options the library was compiled with, for tests.
    MTLCompileOptions const& testCompileOptions() const { return options_; }

private:
    std::shared_ptr<detail::ParsedShader const> shader_;
    MTLCompileOptions options_;
    std::string label_;
};

}  // namespace varmo::platform::metal
