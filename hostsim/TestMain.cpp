// main() of the test programs that run in the simulated host.
#include <gtest/gtest.h>

#include <cstdio>

#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (the harness does, before every run) needs no host.
    if (!testing::GTEST_FLAG(list_tests)) {
        if (const hostsim::Status host = hostsim::PrepareHost(); !host) {
            std::fprintf(stderr, "simulated host: %s\n", host.error().c_str());
            return 1;
        }
        hostsim::BuildHostWorld();
    }
    return RUN_ALL_TESTS();
}
