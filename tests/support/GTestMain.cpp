// The main of every test executable: GoogleTest's own, plus one closing line
// when tests were skipped and none failed, which is what ctest's skip pattern
// matches (VarmoGTestSuitesAdd.cmake). GoogleTest's "[  SKIPPED ]" would not
// do: ctest takes a matching skip pattern over a failing exit code, so one
// skipped test would hide a failure in the same suite.
#include <gtest/gtest.h>

#include <cstdio>

// The leak check at exit stops every thread and scans it from a tracer. GCC
// 12's runtime, intercepting __tls_get_addr, takes a block of dynamic TLS (of
// a library loaded at run time) to carry a header of glibc before 2.25
// whenever the block happens to start 16 bytes into a page, and records the
// two words before it as the block's address and length: now and then the
// tracer scans that garbage range and dies ("Tracer caught signal 11") after
// every test passed. Without the interceptor those blocks are no longer
// scanned as roots of their own; no suite reports a leak for it. Options in
// the environment still come after these.
extern "C" char const* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" char const* __lsan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int const result = RUN_ALL_TESTS();
    testing::UnitTest const& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0) {
        std::printf("varmo-tests: %d of %d tests skipped, none failed\n", run.skipped_test_count(),
                    run.test_to_run_count());
        std::fflush(stdout);
    }
    return result;
}
