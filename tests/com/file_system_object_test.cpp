// The COM layer against a real automation server: Scripting.FileSystemObject.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/automation.h"
#include "com/file_attributes.h"
#include "office/com/com_automation.h"
#include "office/com/com_dispatch.h"

namespace orrindale {
namespace {

using automation::AutomationError;
using automation::Object;
using automation::Value;
namespace errors = automation::errors;

// Each test gets a fresh temporary folder and a new Scripting.FileSystemObject wrapped in an
// Object. The object is made directly through CreateComObject, not through the name registry.
class FileObject : public ::testing::Test {
  protected:
    void SetUp() override {
        files = Object(office::com::CreateComObject("Scripting.FileSystemObject"));
    }
    test::TempFolder folder;
    Object files;
};

// All three spellings must reach the same member, for an existing file and for a missing one.
TEST_F(FileObject, FindsMembersByNameInAnyLetterCase) {
    const std::string file = folder.file("a file.pub");
    for (const char* name : {"FileExists", "fileexists", "FILEEXISTS"}) {
        EXPECT_TRUE(automation::toBool(files.call(name, {file}))) << name;
        EXPECT_FALSE(automation::toBool(files.call(name, {folder.sub("missing.pub")}))) << name;
    }
}

// The name mixes characters from several scripts, so it must travel to the server and back as
// UTF-16. FileExists must see the file, and every name the server returns must equal the UTF-8
// input.
TEST_F(FileObject, CarriesTextOutsideTheAnsiCodePageBothWays) {
    const std::string name =
        "\xC3\x9C"
        "berblick \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\x84.pub";
    const std::string file = folder.file(name);
    EXPECT_TRUE(automation::toBool(files.call("FileExists", {file})));
    EXPECT_EQ(automation::toText(files.call("GetFileName", {file})), name);
    EXPECT_EQ(automation::toText(files.call("BuildPath", {folder.path(), name})), file);
    EXPECT_EQ(automation::toText(files.call("GetExtensionName", {file})), "pub");
}

// Attributes is set to 1 by a property put and is checked both through the server and through
// Win32. An unforced delete must then fail with number 70 and leave the file in place; the forced
// delete removes it.
TEST_F(FileObject, PropertyPutMakesAFileReadOnlyThatOnlyAForcedDeleteRemoves) {
    const std::string file = folder.file("locked.xls");
    Object handle = files.object("GetFile", {file});
    handle.put("Attributes", std::int32_t{1});  // ReadOnly
    EXPECT_EQ(automation::toInt32(handle.get("Attributes")) & 1, 1);
    EXPECT_TRUE(test::IsReadOnly(file));
    handle.release();

    try {
        files.call("DeleteFile", {file, false});
        ADD_FAILURE() << "an unforced delete removed a read-only file";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.description(), "Permission denied");
        EXPECT_EQ(e.number(), 70);
    }
    EXPECT_TRUE(test::Exists(file));

    files.call("DeleteFile", {file, true});
    EXPECT_FALSE(test::Exists(file));
}

// items() must return every member of the Files collection. Both lists are sorted because the
// order of enumeration is not part of the check.
TEST_F(FileObject, EnumeratesACollectionInFull) {
    std::vector<std::string> names = {"a.pub", "b c.pub", "\xC3\xA9t\xC3\xA9.pub"};
    for (const auto& n : names) {
        folder.file(n);
    }
    std::vector<std::string> seen;
    for (const Object& file : files.object("GetFolder", {folder.path()}).object("Files").items()) {
        seen.push_back(automation::toText(file.get("Name")));
    }
    std::sort(seen.begin(), seen.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(seen, names);
}

// One expected failure. what labels it in the failure output, and call performs it against the
// fixture's object and folder. description and number are what the AutomationError must carry.
struct FailureCase {
    const char* what;
    std::function<void(const Object& files, const test::TempFolder& folder)> call;
    std::string description;
    std::int32_t number;
};

// Every case must throw; a case that returns normally adds a failure naming it. Argument counts
// the server rejects map to 450, and unknown names map to 438 for both calls and puts.
TEST_F(FileObject, FailuresCarryADescriptionAndTheRuntimeNumber) {
    const std::vector<FailureCase> cases = {
        {"missing file",
         [](const Object& f, const test::TempFolder& d) {
             f.call("DeleteFile", {d.sub("missing.xls"), true});
         },
         "File not found", 53},
        {"no arguments", [](const Object& f, const test::TempFolder&) { f.call("FileExists"); },
         std::string(errors::kWrongArguments), 450},
        {"too many arguments",
         [](const Object& f, const test::TempFolder& d) {
             f.call("FileExists", {d.path(), d.path(), d.path()});
         },
         std::string(errors::kWrongArguments), 450},
        {"unknown member",
         [](const Object& f, const test::TempFolder&) { f.call("NoSuchMember", {1}); },
         std::string(errors::kNoMember), 438},
        {"unknown member put",
         [](const Object& f, const test::TempFolder&) { f.put("NoSuchProperty", 1); },
         std::string(errors::kNoMember), 438},
        {"text where a number belongs",
         [](const Object& f, const test::TempFolder& d) {
             // Text that is not a number, put into Attributes, gives type mismatch 13.
             f.object("GetFile", {d.file("t.txt")}).put("Attributes", std::string("many"));
         },
         std::string(errors::kTypeMismatch), 13},
        {"one of the program's own objects as an argument",
         [](const Object& f, const test::TempFolder&) {
             // A program-side DispatchObject that is not a COM object is rejected as a type
             // mismatch.
             f.call("FileExists",
                    {automation::ObjectRef(std::make_shared<automation::DispatchObject>())});
         },
         std::string(errors::kTypeMismatch), 13},
        {"not a collection", [](const Object& f, const test::TempFolder&) { (void)f.items(); },
         std::string(errors::kNotCollection), 451},
    };
    for (const FailureCase& c : cases) {
        try {
            c.call(files, folder);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.description(), c.description) << c.what;
            EXPECT_EQ(e.number(), c.number) << c.what;
        }
    }
    // The object stays usable after its failures.
    EXPECT_TRUE(automation::toBool(files.call("FolderExists", {folder.path()})));
}

TEST_F(FileObject, ObjectsTravelBackIntoTheServer) {
    const std::string file = folder.file("f.txt");
    Object handle = files.object("GetFile", {file});
    // A COM object passed as an argument: the server reads its default property (the path).
    EXPECT_TRUE(automation::toBool(files.call("FileExists", {handle.ref()})));
}

// The reference count of a COM object, read without changing it.
ULONG References(const Object& o) {
    // The dynamic_cast to a reference throws std::bad_cast unless the Object wraps a ComDispatch.
    // AddRef followed by Release leaves the count unchanged, and Release returns that count.
    IDispatch* raw = dynamic_cast<office::com::ComDispatch&>(*o.ref()).get();
    raw->AddRef();
    return raw->Release();
}

// Runs twenty rounds of an object passed as an argument, a collection enumeration and two failing
// calls. Afterwards both objects' counts must be unchanged, so neither argument passing nor the
// error paths leave a reference behind.
TEST_F(FileObject, CallsLeaveNoReferencesBehind) {
    folder.file("one.txt");
    folder.file("two.txt");
    Object handle = files.object("GetFolder", {folder.path()});
    const ULONG folderBefore = References(handle);
    const ULONG filesBefore = References(files);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(automation::toBool(files.call("FolderExists", {handle.ref()})));
        EXPECT_EQ(handle.object("Files").items().size(), 2u);
        EXPECT_THROW(files.call("NoSuchMember"), AutomationError);
        EXPECT_THROW(files.call("DeleteFile", {folder.sub("missing"), true}), AutomationError);
    }
    EXPECT_EQ(References(handle), folderBefore);
    EXPECT_EQ(References(files), filesBefore);
}

class ComFallback : public ::testing::Test {
  protected:
    // Clears the registry's fallback so a test that installs the COM fallback does not affect
    // later tests.
    void TearDown() override { automation::ServerRegistry::instance().setFallback({}); }
};

// Without the fallback the registry does not know the ProgID. After InstallComFallback, a
// lowercase name reaches COM and yields a ComDispatch. A ScopedServer registered under the same
// name is then preferred and returns the very object its factory holds.
TEST_F(ComFallback, UnregisteredProgIdsGoToComAndTheProgramsOwnServersStillWin) {
    EXPECT_THROW(automation::CreateObject("Scripting.FileSystemObject"), AutomationError);

    office::com::InstallComFallback();
    Object files = automation::CreateObject("scripting.filesystemobject");
    EXPECT_NE(dynamic_cast<office::com::ComDispatch*>(files.ref().get()), nullptr);
    EXPECT_FALSE(automation::toText(files.call("GetTempName")).empty());

    auto own = std::make_shared<automation::DispatchObject>();
    automation::ScopedServer server("Scripting.FileSystemObject", [own] { return own; });
    EXPECT_EQ(automation::CreateObject("Scripting.FileSystemObject").ref(), own);
}

// Both an unknown ProgID and the empty one must fail with "Invalid class string" and number 429.
TEST_F(ComFallback, CreationFailuresSayWhy) {
    office::com::InstallComFallback();
    const struct {
        const char* progId;
        const char* description;
    } cases[] = {
        {"Orrindale.NoSuchServer", "Invalid class string"},
        {"", "Invalid class string"},
    };
    for (const auto& c : cases) {
        try {
            automation::CreateObject(c.progId);
            ADD_FAILURE() << c.progId << " was created";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.description(), c.description) << c.progId;
            EXPECT_EQ(e.number(), 429) << c.progId;
        }
    }
}

}  // namespace
}  // namespace orrindale
