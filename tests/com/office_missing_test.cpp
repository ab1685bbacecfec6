// The availability checks with COM behind CreateObject and no Office installed (as under Wine):
// the advice is shown and the run's check answers False.
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "base/automation.h"
#include "conversion/is_installed.h"
#include "conversion/publisher1.h"
#include "office/com/com_automation.h"
#include "support/clipboard.h"
#include "support/wide_text.h"
#include "test_doubles/office_advice.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using test::kExcelAdvice;
using test::kExcelMissing;
using test::kPublisherAdvice;

// Reports whether COM knows the ProgID. CLSIDFromProgID fails for an unregistered name, so false
// means that application is absent. COM is initialised first because the lookup is itself a COM
// call.
bool Registered(const char* progId) {
    office::com::EnsureComInitialised();
    CLSID clsid{};
    return SUCCEEDED(::CLSIDFromProgID(WideFromUtf8(progId).c_str(), &clsid));
}

class OfficeMissing : public ::testing::Test {
  protected:
    void SetUp() override {
        // Either registered application would let creation succeed, and the expectations below
        // depend on both failing.
        if (Registered("Publisher.Application") || Registered("Excel.Application")) {
            GTEST_SKIP() << "Office is installed on this machine";
        }
        office::com::InstallComFallback();
    }
    void TearDown() override { automation::ServerRegistry::instance().setFallback({}); }
};

// With nothing registered, CreateObject must surface the system's "Invalid class string" under
// number 429 for both ProgIDs.
TEST_F(OfficeMissing, CreationFailsWithTheSystemsReason) {
    for (const char* progId : {"Excel.Application", "Publisher.Application"}) {
        try {
            automation::CreateObject(progId);
            ADD_FAILURE() << progId << " was created";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.description(), "Invalid class string") << progId;
            EXPECT_EQ(e.number(), 429);
        }
    }
}

// Publisher's advice alone does not end the program; ended becomes true only once Excel's check
// has also found nothing.
TEST_F(OfficeMissing, StartUpShowsBothAdvicesAndEnds) {
    test::ScriptedUi ui;
    CheckPublisherInstalled(ui);
    EXPECT_FALSE(ui.ended);
    CheckExcelInstalled(ui);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{kPublisherAdvice, kExcelAdvice}));
    EXPECT_TRUE(ui.ended);
    for (const auto& m : ui.messages) {
        EXPECT_EQ(m.buttons, MessageButtons::Ok);
        EXPECT_EQ(m.caption, "");  // the application title
    }
}

// During a run, a missing Excel gives the shorter kExcelMissing text instead of the start-up
// advice, and the answer is false.
TEST_F(OfficeMissing, TheRunsExcelCheckAnswersFalse) {
    test::ScriptedUi ui;
    MemoryClipboard clipboard;
    Publisher1 module(ui, clipboard);
    EXPECT_FALSE(module.ExcelAvailable());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{kExcelMissing}));
}

}  // namespace
}  // namespace orrindale
