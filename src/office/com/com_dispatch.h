// An automation object behind a COM IDispatch: members looked up by name (GetIDsOfNames, which
// COM defines as case-insensitive) and called with Invoke.
#pragma once

#include <oaidl.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/automation.h"
#include "office/com/com_ptr.h"

namespace orrindale::office::com {

class ComDispatch final : public automation::Dispatch {
  public:
    explicit ComDispatch(ComPtr<IDispatch> object);

    automation::Value invoke(std::string_view name, automation::CallKind kind,
                             std::vector<automation::Value> args) override;
    // The items of a collection through its _NewEnum member and IEnumVARIANT.
    std::vector<automation::Value> enumerate() override;

    IDispatch* get() const { return object_.get(); }

  private:
    DISPID memberId(std::string_view name);

    ComPtr<IDispatch> object_;
    std::map<std::string, DISPID, std::less<>> memberIds_;  // lower-cased names, looked up once
};

}  // namespace orrindale::office::com
