// Stands in for the JVM tests in builds that cannot run them, so the skip shows in every test report.

#include <gtest/gtest.h>

TEST(JniVm, RealJniPath) {
    GTEST_SKIP() << SKARVEL_JNI_SKIP_REASON;
}
