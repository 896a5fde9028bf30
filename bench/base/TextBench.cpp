/*
 * Times float reads from a byte array and conversions between UTF-8 and wide strings against plain
 * references over the same data, and times the parsing of one URI on its own. Function-local
 * statics build the large inputs on first use and share them, so that work falls outside the timed
 * loops. The text benchmarks in both directions count the UTF-8 size as bytes processed, which
 * makes a converter's rate directly comparable with its reference.
 */
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/Uri.h"
#include "varmo/common/StringUtils.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::common::StringUtils;

// 1,048,576 floats, so one pass covers 4,194,304 bytes.
constexpr unsigned int kFloats = 1u << 20;

// The length test keeps later calls from appending the floats again. Callers share one array,
// including its read position.
ByteArray& floatArray() {
    static ByteArray array(kFloats * 4);
    if (array.getLength() == 0) {
        for (unsigned int i = 0; i < kFloats; ++i) {
            array.writeFloat32(static_cast<float>(i) * 0.5f);
        }
    }
    return array;
}

void BM_ByteArrayReadFloats(benchmark::State& state) {
    ByteArray& array = floatArray();
    std::vector<float> out(kFloats);
    for (auto _ : state) {
        // Each read moves the shared position on, so every pass has to rewind first.
        array.setPosition(0);
        for (unsigned int i = 0; i < kFloats; ++i) {
            out[i] = array.readFloat32();
        }
        // Together these make the compiler assume the floats are read, so the stores into out
        // can't be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFloats * 4);
}
BENCHMARK(BM_ByteArrayReadFloats)->Unit(benchmark::kMicrosecond);

// Reference: one memcpy of the same bytes.
void BM_MemcpyFloats(benchmark::State& state) {
    ByteArray& array = floatArray();
    std::vector<float> out(kFloats);
    for (auto _ : state) {
        std::memcpy(out.data(), array.getBegin(), kFloats * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFloats * 4);
}
BENCHMARK(BM_MemcpyFloats)->Unit(benchmark::kMicrosecond);

// Label-like text: Latin, Hangul and a few four-byte symbols.
const std::string& sampleUtf8() {
    static const std::string text = [] {
        std::string unit =
            "Gangnam-daero 396 \xEA\xB0\x95\xEB\x82\xA8\xEC\x97\xAD \xF0\x9F\x9A\x87 Exit 11, ";
        std::string all;
        // Appending whole 42-byte units never splits a multi-byte character. The loop stops after
        // 24,967 units, at 1,048,614 bytes.
        while (all.size() < (1u << 20)) {
            all += unit;
        }
        return all;
    }();
    return text;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
    std::string const& text = sampleUtf8();
    for (auto _ : state) {
        // The temporary result is created and destroyed inside the timed loop, while the C library
        // reference reuses one buffer.
        benchmark::DoNotOptimize(StringUtils::Utf8ToUtf16(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Unit(benchmark::kMicrosecond);

void BM_Utf16ToUtf8(benchmark::State& state) {
    std::string const& text = sampleUtf8();
    std::wstring const wide = StringUtils::Utf8ToUtf16(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(StringUtils::Utf16ToUtf8(wide));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_Utf16ToUtf8)->Unit(benchmark::kMicrosecond);

// Reference: the C library's converters in the C.UTF-8 locale.
void BM_MbsrtowcsReference(benchmark::State& state) {
    std::string const& text = sampleUtf8();
    // The locale is process-wide state, so it is set back to "C" after the loop.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        state.SkipWithError("C.UTF-8 locale missing");
        return;
    }
    // A UTF-8 byte yields at most one wide character, so this length plus the terminator is
    // enough.
    std::wstring out(text.size() + 1, L'\0');
    for (auto _ : state) {
        // The converter moves src and sets it to null at the terminator, so each pass needs a
        // fresh pointer and state.
        const char* src = text.c_str();
        std::mbstate_t mb{};
        benchmark::DoNotOptimize(std::mbsrtowcs(out.data(), &src, out.size(), &mb));
    }
    std::setlocale(LC_CTYPE, "C");
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_MbsrtowcsReference)->Unit(benchmark::kMicrosecond);

void BM_WcsrtombsReference(benchmark::State& state) {
    std::string const& text = sampleUtf8();
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        state.SkipWithError("C.UTF-8 locale missing");
        return;
    }
    std::wstring const wide = StringUtils::Utf8ToUtf16(text);
    std::string out(text.size() + 1, '\0');
    for (auto _ : state) {
        const wchar_t* src = wide.c_str();
        std::mbstate_t mb{};
        benchmark::DoNotOptimize(std::wcsrtombs(out.data(), &src, out.size(), &mb));
    }
    std::setlocale(LC_CTYPE, "C");
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_WcsrtombsReference)->Unit(benchmark::kMicrosecond);

void BM_UriParse(benchmark::State& state) {
    std::string const text = "https://map.example.com:8443/tiles/v3/14/13970/6344.w8q?style=day&lang=ko";
    for (auto _ : state) {
        varmo::base::io::Uri uri(text);
        benchmark::DoNotOptimize(uri.getKey().data());
    }
}
BENCHMARK(BM_UriParse);

}  // namespace
