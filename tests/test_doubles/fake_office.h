// Scripted Office servers that record every member call, for the page transfer and the run.
// Publisher documents are described as pages of shapes; Excel keeps workbooks of named sheets.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/automation.h"
#include "support/clipboard.h"

namespace orrindale::test {

using automation::Args;
using automation::ObjectRef;
using automation::Value;

struct CallLog {
    std::vector<std::string> calls;
    std::set<std::string> failing;            // "Object.Member" entries that always fail
    std::map<std::string, int> failuresLeft;  // "Object.Member" -> failures before success
    void clear() { calls.clear(); }
};

// A recorded object: every invoke is logged as "name.Member" (lower-case member names are kept
// as the caller spelled them) before it runs.
class RecordedObject : public automation::DispatchObject {
  public:
    // `kind` names the object in failure rules ("range.Copy"), `name` in the log ("range1").
    RecordedObject(std::shared_ptr<CallLog> log, std::string kind, std::string name)
        : log_(std::move(log)), kind_(std::move(kind)), name_(std::move(name)) {}
    Value invoke(std::string_view member, automation::CallKind kind,
                 std::vector<Value> args) override;
    const std::string& name() const { return name_; }

  protected:
    std::shared_ptr<CallLog> log_;
    std::string kind_;
    std::string name_;
};

struct FakeShape {
    int type = 1;  // 6: group
    std::vector<FakeShape> children;
    std::string label;
};
using FakePage = std::vector<FakeShape>;
using FakeDocument = std::vector<FakePage>;

struct FakeOfficeOptions {
    std::map<std::string, FakeDocument> documents;  // path -> pages
    int sheetsInNewWorkbook = 1;
    bool publisherInstalled = true;
    bool excelInstalled = true;
    // SaveAs also writes a small file ("workbook of N sheets") at the path, as Excel would.
    bool writeSavedFiles = false;
};

// Registers Publisher.Application and Excel.Application fakes for the lifetime of the object.
class FakeOffice {
  public:
    FakeOffice(Clipboard& clipboard, FakeOfficeOptions options);
    ~FakeOffice();
    std::shared_ptr<CallLog> log;
    FakeOfficeOptions options;
    // Workbooks that were saved: path -> sheet count at save time.
    std::map<std::string, int> saved;
    int excelInstances = 0;
    int publisherInstances = 0;

  private:
    std::unique_ptr<automation::ScopedServer> publisher_, excel_;
    Clipboard& clipboard_;
};

}  // namespace orrindale::test
