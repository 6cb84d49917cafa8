// A program for the harness's own test: three tests, and HARNESS_PROBE makes the second one
// stop the program with status 0 ("exit"), fail ("fail") or crash ("crash").
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool Probe(const char* what) {
    const char* v = std::getenv("HARNESS_PROBE");
    return v && std::strcmp(v, what) == 0;
}

TEST(HarnessProbe, First) { EXPECT_EQ(1 + 1, 2); }

TEST(HarnessProbe, Second) {
    if (Probe("exit")) std::exit(0);
    if (Probe("crash")) std::abort();
    EXPECT_FALSE(Probe("fail")) << "failing on purpose";
}

TEST(HarnessProbe, Third) { EXPECT_EQ(2 + 2, 4); }

}  // namespace
