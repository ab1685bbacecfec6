#include "office/publisher/large_stack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace orrindale::office {
namespace {

// A recursion whose frames the optimiser cannot fold away: each level keeps a buffer alive.
int descend(int levels) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(levels);
    if (levels == 0) {
        return frame[0];
    }
    return descend(levels - 1) + frame[0];
}

// The same sum without recursion.
int descendOnTheSide(int levels) {
    int sum = 0;
    for (int i = 0; i <= levels; ++i) {
        sum += static_cast<char>(i);
    }
    return sum;
}

TEST(LargeStack, HoldsARecursionTheDefaultStackCannot) {
    // About 100 MB of frames: twelve times the usual 8 MB stack.
    int result = -1;
    ASSERT_TRUE(RunOnLargeStack(std::size_t{256} << 20, [&] { result = descend(100000); }));
    EXPECT_EQ(result, descendOnTheSide(100000));
}

TEST(LargeStack, PassesTheWorksFailureOn) {
    EXPECT_THROW(RunOnLargeStack(std::size_t{1} << 20, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

[[noreturn]] void exitThree() {
    static const char said[] = "overflow\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
    ::_exit(3);
}

// Deeper than even the large stack: the overflow handler answers instead of SIGSEGV.
TEST(LargeStackDeathTest, AnOverflowCallsTheHandlerInsteadOfCrashing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunOnLargeStack(
                    std::size_t{4} << 20, [] { descend(1 << 30); }, exitThree),
                ::testing::ExitedWithCode(3), "overflow");
}

}  // namespace
}  // namespace orrindale::office
