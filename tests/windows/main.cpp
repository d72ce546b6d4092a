// The comparison tier's entry: one Wine prefix for every comparison of the
// run. Exits 77 (a skip) only when Wine or mingw-w64 cannot be had.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/windows/Wine.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string why = wine::Start();
    if (!why.empty()) {
        std::printf("windows comparison skipped: %s\n", why.c_str());
        wine::Stop();
        return 77;
    }
    const int rc = RUN_ALL_TESTS();
    wine::Stop();
    return rc;
}
