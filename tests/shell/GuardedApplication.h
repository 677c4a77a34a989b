#pragma once
// Test programs that run under the program's own application object, whose dispatch is
// the last guard against an exception; it is made before any test, so every window of the
// program lives under it.

#include <gtest/gtest.h>

#include "OrvantaApplication.h"

namespace shelltest {

inline TOrvantaApplication* GuardedTestApplication()
{
    static int argc = 1;
    static char name[] = "shell_guards_test";
    static char* argv[] = {name, nullptr};
    static TOrvantaApplication* app = new TOrvantaApplication(argc, argv);
    return app;
}

class TGuardedApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { GuardedTestApplication(); }
};

inline ::testing::Environment* const kGuardedApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TGuardedApplicationEnvironment);

} // namespace shelltest
