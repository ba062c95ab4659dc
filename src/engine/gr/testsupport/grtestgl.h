// Pixel tests need an OpenGL 3.3 context. A machine without one skips them,
// but a CI run (CI=true) fails instead: a builder without the software GL
// driver must not pass without drawing a pixel.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool GrTestGlRequired() {
    const char *ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Ends the test (or the SetUp that calls it) as skipped, or failed under CI;
// `why` is streamed into the message: GR_TEST_NO_GL("none (" << error << ")").
// One statement, as GTEST_SKIP is, so that an enclosing if needs no braces.
#define GR_TEST_NO_GL(why)                                                                     \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, "",                                           \
                             GrTestGlRequired() ? ::testing::TestPartResult::kFatalFailure   \
                                                : ::testing::TestPartResult::kSkip) << why
