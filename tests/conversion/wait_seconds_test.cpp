#include <gtest/gtest.h>

#include "conversion/publisher1.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

// A clock that advances by a fixed step at every reading.
struct SteppingClock {
    double now;
    double step;
    int readings = 0;
    double operator()() {
        ++readings;
        double t = now;
        now += step;
        if (now >= 86400.0) {
            now -= 86400.0;  // midnight: the clock starts again at 0
        }
        return t;
    }
};

TEST(WaitSeconds, ProcessesEventsUntilTheDurationHasPassed) {
    test::ScriptedUi ui;
    SteppingClock clock{100.0, 0.01};
    WaitSeconds(ui, 0.1, std::ref(clock));
    EXPECT_GE(clock.now - 100.0, 0.1);
    EXPECT_LE(clock.now - 100.0, 0.13);
    EXPECT_GT(ui.processEventsCalls, 5);
}

TEST(WaitSeconds, APauseStartedJustBeforeMidnightEndsAMomentLater) {
    test::ScriptedUi ui;
    SteppingClock clock{86399.95, 0.01};
    WaitSeconds(ui, 0.1, std::ref(clock));
    // About 0.1 s later, just past midnight: not at midnight and not a day later.
    EXPECT_GT(clock.now, 0.04);
    EXPECT_LT(clock.now, 0.08);
}

TEST(WaitSeconds, ZeroOrLessReturnsAfterOneReading) {
    for (double d : {0.0, -1.0}) {
        test::ScriptedUi ui;
        SteppingClock clock{5.0, 0.01};
        WaitSeconds(ui, d, std::ref(clock));
        EXPECT_EQ(clock.readings, 1);
        EXPECT_EQ(ui.processEventsCalls, 0);
    }
}

}  // namespace
}  // namespace orrindale
