#pragma once
// Waiting in a test: KRV_EXPECT_EVENTUALLY(condition) and KRV_ASSERT_EVENTUALLY(condition)
// wait for the condition with the one wait helper (standin/wait_until.h) and, when it
// never holds, fail with the condition's text; more can be streamed after them as after
// EXPECT_TRUE.

#include "standin/wait_until.h"

// The switch keeps a following "else" of the caller from binding to the macro's own if,
// the way GoogleTest's macros do.
#define KRV_WAIT_CHECK(fail, ...)                                                              \
    switch (0)                                                                                 \
    case 0:                                                                                    \
    default:                                                                                   \
        if (::krv::test::wait_until([&]() -> bool { return static_cast<bool>(__VA_ARGS__); })) \
            ;                                                                                  \
        else                                                                                   \
            fail() << "waited " << ::krv::test::WAIT_LIMIT.count() << " s in vain for: " #__VA_ARGS__ "\n"

// Waits until the condition holds; a failure of the test when it never does.
#define KRV_EXPECT_EVENTUALLY(...) KRV_WAIT_CHECK(ADD_FAILURE, __VA_ARGS__)
// The same, and the test ends there.
#define KRV_ASSERT_EVENTUALLY(...) KRV_WAIT_CHECK(GTEST_FAIL, __VA_ARGS__)
