/*
 * Tests the in-process automation layer using a small DispatchObject with one property and one
 * method. ScopedServer registers it under a ProgID, it is created by name, and it is driven
 * through Object's put, call and get. The tests pin down four things: name lookup that ignores
 * letter case, the descriptions carried by failed calls, the runtime's value conversions, and
 * nested registrations that restore the earlier factory when they leave scope.
 */
#include "base/automation.h"

#include <gtest/gtest.h>

namespace orrindale::automation {
namespace {

// Value reads value_ and converts every assignment with toInt32. Add checks its own argument count
// and raises the wrong-arguments error with number 450.
class Counter : public DispatchObject {
  public:
    Counter() {
        property(
            "Value", [this](const Args&) -> Value { return value_; },
            [this](const Args&, const Value& v) { value_ = toInt32(v); });
        method("Add", [this](const Args& a) -> Value {
            if (a.size() != 1) {
                throw AutomationError(std::string(errors::kWrongArguments), 450);
            }
            value_ += toInt32(a[0]);
            return {};
        });
    }

  private:
    std::int32_t value_ = 0;
};

// Both a 16-bit put and a double argument end up in the int32 sum: 5 + 3 = 8.
TEST(Automation, MembersAreFoundByNameInAnyLetterCase) {
    ScopedServer server("Test.Counter", [] { return std::make_shared<Counter>(); });
    Object c = CreateObject("test.COUNTER");
    c.put("vAlUe", std::int16_t{5});
    c.call("ADD", {3.0});
    EXPECT_EQ(toInt32(c.get("value")), 8);
}

TEST(Automation, FailuresCarryTheRuntimeDescriptions) {
    ScopedServer server("Test.Counter", [] { return std::make_shared<Counter>(); });
    Object c = CreateObject("Test.Counter");
    auto description = [](auto&& f) {
        try {
            f();
        } catch (const AutomationError& e) {
            return e.description();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(description([&] { c.call("Missing"); }),
              "Object doesn't support this property or method");
    EXPECT_EQ(description([&] { c.call("Add"); }),
              "Wrong number of arguments or invalid property assignment");
    EXPECT_EQ(description([] { CreateObject("Nobody.Application"); }),
              "ActiveX component can't create object");
    EXPECT_EQ(description([] { Object().call("Quit"); }),
              "Object variable or With block variable not set");
    EXPECT_EQ(description([&] { c.items(); }), "Object is not a collection");
}

TEST(Automation, ValueConversionsFollowTheRuntime) {
    EXPECT_EQ(toText(Value{true}), "True");
    EXPECT_EQ(toText(Value{false}), "False");
    EXPECT_TRUE(toBool(Value{std::string("TRUE")}));
    EXPECT_FALSE(toBool(Value{std::string("0")}));
    EXPECT_TRUE(toBool(Value{std::string("-3")}));
    // toInt32 rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. 1e12 does not fit in 32 bits,
    // so it throws.
    EXPECT_EQ(toInt32(Value{2.5}), 2);
    EXPECT_EQ(toInt32(Value{3.5}), 4);
    EXPECT_THROW(toBool(Value{std::string("maybe")}), AutomationError);
    EXPECT_THROW(toInt32(Value{1e12}), AutomationError);
}

// The inner registration hides the outer one, and its factory returns null, so creation throws.
// Once the inner registration leaves scope, the outer factory works again.
TEST(Automation, ScopedServerRestoresWhatWasRegistered) {
    ScopedServer outer("Test.Counter", [] { return std::make_shared<Counter>(); });
    {
        ScopedServer inner("Test.Counter", []() -> ObjectRef { return nullptr; });
        EXPECT_THROW(CreateObject("Test.Counter"), AutomationError);
    }
    EXPECT_NO_THROW(CreateObject("Test.Counter"));
}

}  // namespace
}  // namespace orrindale::automation
