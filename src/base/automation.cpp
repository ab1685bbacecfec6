/*
 * Provides a late-bound call layer. DispatchObject keeps members by lowercased name, each with an
 * optional getter, setter and method, and invoke picks among them by call kind. Object wraps an
 * ObjectRef and routes call, get and put through invoke once the reference is checked. The to*
 * conversions turn Values into C++ types and throw AutomationError with an error number on
 * mismatch. ServerRegistry is one process-wide map from lowercased prog id to factory, plus a
 * fallback; CreateObject asks it, and ScopedServer swaps a factory in for its lifetime.
 */
#include "base/automation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orrindale::automation {

namespace {

// Every error in this file leaves through here, so callers catch a single type carrying both
// description and number.
[[noreturn]] void fail(std::string_view description, std::int32_t number) {
    throw AutomationError(std::string(description), number);
}

}  // namespace

// Objects that are not collections keep this, so Object::items on them throws 451.
std::vector<Value> Dispatch::enumerate() {
    fail(errors::kNotCollection, 451);
}

// Both slots are overwritten, so an empty setter removes an earlier one; a method of the same name
// is kept.
void DispatchObject::property(std::string_view name, Getter get, Setter put) {
    auto& m = members_[lowerAscii(name)];
    m.get = std::move(get);
    m.put = std::move(put);
}

// Only the call slot changes, so one name can be both a property and a method.
void DispatchObject::method(std::string_view name, Method call) {
    members_[lowerAscii(name)].call = std::move(call);
}

Value DispatchObject::invoke(std::string_view name, CallKind kind, std::vector<Value> args) {
    auto it = members_.find(lowerAscii(name));
    if (it == members_.end()) {
        fail(errors::kNoMember, 438);
    }
    const Member& m = it->second;
    switch (kind) {
        // The last argument is the assigned value and the rest are indices: args {2, "x"} calls
        // put({2}, "x").
        case CallKind::PropertyPut: {
            if (!m.put) {
                fail(errors::kWrongArguments, 450);
            }
            if (args.empty()) {
                fail(errors::kWrongArguments, 450);
            }
            Value value = std::move(args.back());
            args.pop_back();
            m.put(args, value);
            return {};
        }
        // Get falls back to the method and Method to the getter, so a member with only one still
        // answers both kinds; a set-only member gives 450.
        case CallKind::PropertyGet:
            if (m.get) {
                return m.get(args);
            }
            if (m.call) {
                return m.call(args);
            }
            fail(errors::kWrongArguments, 450);
        case CallKind::Method:
            if (m.call) {
                return m.call(args);
            }
            if (m.get) {
                return m.get(args);
            }
            fail(errors::kWrongArguments, 450);
    }
    // Reached only when kind holds a value outside the three cases.
    fail(errors::kNoMember, 438);
}

bool isEmpty(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

double toDouble(const Value& v) {
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? -1.0 : 0.0;  // VB's True is -1
    }
    if (const auto* i = std::get_if<std::int16_t>(&v)) {
        return *i;
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    if (isEmpty(v)) {
        return 0.0;
    }
    // Text converts only when stod uses all of it: "12" gives 12.0, while "12x" or "" end at the
    // type mismatch below.
    if (const auto* s = std::get_if<std::string>(&v)) {
        try {
            std::size_t used = 0;
            double d = std::stod(*s, &used);
            if (used == s->size()) {
                return d;
            }
        } catch (const std::exception&) {
        }
    }
    fail(errors::kTypeMismatch, 13);
}

std::int32_t toInt32(const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i;
    }
    double d = std::nearbyint(toDouble(v));  // banker's rounding, as CLng does
    // Written as a negation so NaN also fails; 2147483647.6 rounds to 2147483648 and gives 6.
    if (!(d >= std::numeric_limits<std::int32_t>::min() &&
          d <= std::numeric_limits<std::int32_t>::max())) {
        fail(errors::kOverflow, 6);
    }
    return static_cast<std::int32_t>(d);
}

bool toBool(const Value& v) {
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string l = lowerAscii(*s);
        if (l == "true") {
            return true;
        }
        if (l == "false") {
            return false;
        }
    }
    return toDouble(v) != 0.0;
}

std::string toText(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? "True" : "False";
    }
    if (const auto* i = std::get_if<std::int16_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // At most 15 significant digits: 0.1 prints "0.1", 1e20 prints "1e+20".
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (isEmpty(v)) {
        return {};
    }
    fail(errors::kTypeMismatch, 13);
}

ObjectRef toObjectRef(const Value& v) {
    if (const auto* o = std::get_if<ObjectRef>(&v)) {
        return *o;
    }
    // Empty becomes a null reference rather than an error; callers such as Object::object decide
    // whether null is allowed.
    if (isEmpty(v)) {
        return nullptr;
    }
    fail(errors::kObjectNotSet, 91);
}

const ObjectRef& Object::checked() const {
    if (!ref_) {
        fail(errors::kObjectNotSet, 91);
    }
    return ref_;
}

Value Object::call(std::string_view name, std::vector<Value> args) const {
    return checked()->invoke(name, CallKind::Method, std::move(args));
}

Value Object::get(std::string_view name, std::vector<Value> args) const {
    return checked()->invoke(name, CallKind::PropertyGet, std::move(args));
}

void Object::put(std::string_view name, Value value) const {
    checked()->invoke(name, CallKind::PropertyPut, {std::move(value)});
}

Object Object::object(std::string_view name, std::vector<Value> args) const {
    ObjectRef ref = toObjectRef(get(name, std::move(args)));
    if (!ref) {
        fail(errors::kObjectNotSet, 91);
    }
    return Object(std::move(ref));
}

std::vector<Object> Object::items() const {
    std::vector<Object> out;
    // An empty element becomes an Object with a null reference, which fails with 91 only when
    // used.
    for (Value& v : checked()->enumerate()) {
        out.emplace_back(toObjectRef(v));
    }
    return out;
}

ServerRegistry& ServerRegistry::instance() {
    static ServerRegistry registry;
    return registry;
}

void ServerRegistry::add(std::string progId, Factory factory) {
    factories_[lowerAscii(progId)] = std::move(factory);
}

void ServerRegistry::remove(std::string_view progId) {
    factories_.erase(lowerAscii(progId));
}

bool ServerRegistry::has(std::string_view progId) const {
    return factories_.count(lowerAscii(progId)) != 0;
}

ServerRegistry::Factory ServerRegistry::factory(std::string_view progId) const {
    auto it = factories_.find(lowerAscii(progId));
    return it == factories_.end() ? Factory{} : it->second;
}

// A registered factory wins; an empty entry or none goes to the fallback with the prog id as
// given, and a null result from either gives 429.
ObjectRef ServerRegistry::create(std::string_view progId) const {
    auto it = factories_.find(lowerAscii(progId));
    ObjectRef ref;
    if (it != factories_.end() && it->second) {
        ref = it->second();
    } else if (fallback_) {
        ref = fallback_(progId);
    }
    if (!ref) {
        fail(errors::kCannotCreate, 429);
    }
    return ref;
}

Object CreateObject(std::string_view progId) {
    return Object(ServerRegistry::instance().create(progId));
}

ScopedServer::ScopedServer(std::string progId, ServerRegistry::Factory factory)
    : progId_(std::move(progId)) {
    auto& reg = ServerRegistry::instance();
    // Saved before add so the destructor can put it back or remove the entry when there was none.
    previous_ = reg.factory(progId_);
    reg.add(progId_, std::move(factory));
}

ScopedServer::~ScopedServer() {
    auto& reg = ServerRegistry::instance();
    if (previous_) {
        reg.add(progId_, previous_);
    } else {
        reg.remove(progId_);
    }
}

}  // namespace orrindale::automation
