#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <windows.h>

#include "harness.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Wine's own exit path hangs after every DLL has detached once this process has talked
    // to an out-of-process server that has since quit; end without it.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(rc));
    return rc;
}
