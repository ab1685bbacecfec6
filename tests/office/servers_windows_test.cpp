// Windows without Office: the program's own servers answer where Publisher and Excel are not
// registered (as under Wine), COM answers for registered classes, and the switch forces the
// program's own servers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/automation.h"
#include "conversion/is_installed.h"
#include "conversion/publisher1.h"
#include "office/servers.h"
#include "support/clipboard.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale::office {
namespace {

using automation::CallKind;
using automation::Object;
using automation::ObjectRef;

// A stand-in for the program's own server that the test can recognise.
class Marker : public automation::DispatchObject {};

// Sets or clears the switch for one test.
class Switch {
  public:
    // Sets the variable for this process only and clears it again on destruction by passing
    // nullptr, so a test that leaves its scope sees the switch unset again. Copying is deleted so
    // that no second object clears it early.
    explicit Switch(const wchar_t* value) {
        ::SetEnvironmentVariableW(L"ORRINDALE_OWN_OFFICE_SERVERS", value);
    }
    ~Switch() { ::SetEnvironmentVariableW(L"ORRINDALE_OWN_OFFICE_SERVERS", nullptr); }
    Switch(const Switch&) = delete;
    Switch& operator=(const Switch&) = delete;
};

// SetUp registers the program's own servers on the shared registry. TearDown removes both ProgIds
// and the fallback, so these registrations do not leak into the PreferInstalled tests or into
// later fixtures.
class ServersForMissingOffice : public ::testing::Test {
  protected:
    void SetUp() override { RegisterServersForMissingOffice(clipboard); }
    void TearDown() override {
        auto& registry = automation::ServerRegistry::instance();
        registry.remove("Publisher.Application");
        registry.remove("Excel.Application");
        registry.setFallback({});
    }
    MemoryClipboard clipboard;
};

// CreateObject goes through the registry, not COM. One Workbooks.Add must leave the active
// workbook with exactly one sheet, and the publisher object must already have an active document.
TEST_F(ServersForMissingOffice, UnregisteredApplicationsAreTheProgramsOwn) {
    Object excel = automation::CreateObject("Excel.Application");
    excel.object("Workbooks").call("Add");
    EXPECT_EQ(automation::toInt32(excel.object("ActiveWorkbook").object("Sheets").get("Count")), 1);
    Object publisher = automation::CreateObject("Publisher.Application");
    EXPECT_FALSE(publisher.object("ActiveDocument").empty());
}

// With the program's own servers registered, both checks must pass silently. The ScriptedUi must
// record no text and must not be ended, and the module must report the spreadsheet server as
// available.
TEST_F(ServersForMissingOffice, TheChecksFindBothApplications) {
    test::ScriptedUi ui;
    CheckPublisherInstalled(ui);
    CheckExcelInstalled(ui);
    Publisher1 module(ui, clipboard);
    EXPECT_TRUE(module.ExcelAvailable());
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_FALSE(ui.ended);
}

// A ProgId that the registry does not know must still reach a real COM object. FileExists on a
// path that cannot exist answers false, which only a working object can do.
TEST_F(ServersForMissingOffice, OtherProgIdsStillGoToCom) {
    Object files = automation::CreateObject("Scripting.FileSystemObject");
    EXPECT_FALSE(automation::toBool(files.call("FileExists", {std::string("C:\\no such file")})));
}

// When the ProgId is installed, the factory's result differs from the marker, so COM made it. Only
// the value "1" forces the marker: "0" leaves COM in charge. Once each Switch is gone, the
// variable is unset.
TEST(PreferInstalled, RegisteredClassesGoToComUnlessTheSwitchIsSet) {
    const auto marker = std::make_shared<Marker>();
    const auto factory =
        PreferInstalled("Scripting.FileSystemObject", [marker]() -> ObjectRef { return marker; });
    const ObjectRef installed = factory();
    EXPECT_NE(installed, marker);
    EXPECT_FALSE(automation::toBool(
        Object(installed).call("FileExists", {std::string("C:\\no such file")})));
    {
        Switch on(L"1");
        EXPECT_TRUE(OwnServersForced());
        EXPECT_EQ(factory(), marker);
    }
    {
        Switch other(L"0");
        EXPECT_FALSE(OwnServersForced());
        EXPECT_NE(factory(), marker);
    }
    EXPECT_FALSE(OwnServersForced());
}

// A ProgId with no registered class falls through to the supplied factory, so the marker itself
// comes back.
TEST(PreferInstalled, UnregisteredClassesGetTheOwnServer) {
    const auto marker = std::make_shared<Marker>();
    EXPECT_EQ(PreferInstalled("Orrindale.NoSuchApplication",
                              [marker]() -> ObjectRef { return marker; })(),
              marker);
}

}  // namespace
}  // namespace orrindale::office
