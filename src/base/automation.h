// The late-bound automation surface: Office applications are created by ProgID and driven by
// members looked up by name at call time, case-insensitively, like IDispatch. On Windows the
// objects are COM servers; on Linux they are the project's own servers (src/office).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orrindale::automation {

class Dispatch;
using ObjectRef = std::shared_ptr<Dispatch>;

// One automation value: empty, Boolean, 16- or 32-bit integer, double, text or object.
using Value =
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::string, ObjectRef>;

// Every failure of a create or member call. The description is the text the error report shows.
class AutomationError : public std::runtime_error {
  public:
    explicit AutomationError(const std::string& description, std::int32_t number = 440)
        : std::runtime_error(description), number_(number) {}
    std::string description() const { return what(); }
    // The runtime's error number (440 "Automation error" unless a more precise one applies).
    std::int32_t number() const { return number_; }

  private:
    std::int32_t number_;
};

// Standard descriptions, worded as the Windows automation runtime words them.
namespace errors {
inline constexpr std::string_view kCannotCreate = "ActiveX component can't create object";
inline constexpr std::string_view kNoMember = "Object doesn't support this property or method";
inline constexpr std::string_view kWrongArguments =
    "Wrong number of arguments or invalid property assignment";
inline constexpr std::string_view kTypeMismatch = "Type mismatch";
inline constexpr std::string_view kObjectNotSet = "Object variable or With block variable not set";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kSubscript = "Subscript out of range";
inline constexpr std::string_view kNotCollection = "Object is not a collection";
}  // namespace errors

enum class CallKind { Method, PropertyGet, PropertyPut };

using Args = std::vector<Value>;

// An automation object. Names are matched case-insensitively by the implementation.
class Dispatch {
  public:
    virtual ~Dispatch() = default;
    virtual Value invoke(std::string_view name, CallKind kind, std::vector<Value> args) = 0;
    // The items of a collection, in order (For Each). Objects that are no collection throw.
    virtual std::vector<Value> enumerate();
};

// A Dispatch whose members are registered by name; the base of the project's own servers.
class DispatchObject : public Dispatch {
  public:
    using Args = std::vector<Value>;
    using Getter = std::function<Value(const Args&)>;
    using Setter = std::function<void(const Args&, const Value&)>;
    using Method = std::function<Value(const Args&)>;

    Value invoke(std::string_view name, CallKind kind, std::vector<Value> args) override;

  protected:
    // A property; getters also answer a method-style call (VB allows `obj.Count()`).
    void property(std::string_view name, Getter get, Setter put = nullptr);
    void method(std::string_view name, Method call);

  private:
    struct Member {
        Getter get;
        Setter put;
        Method call;
    };
    std::map<std::string, Member, std::less<>> members_;
};

// The value conversions a late-bound caller needs (VB-like coercion between numbers and Booleans).
bool toBool(const Value& v);
std::int32_t toInt32(const Value& v);
double toDouble(const Value& v);
std::string toText(const Value& v);
ObjectRef toObjectRef(const Value& v);  // empty ObjectRef for an empty value
bool isEmpty(const Value& v);
// ASCII lower-casing for member names and ProgIDs (inline: the support library uses it too).
inline std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// What the engine holds: a reference to an automation object, possibly empty ("Nothing").
// Every call on an empty reference fails like VB's "Object variable ... not set".
class Object {
  public:
    Object() = default;
    explicit Object(ObjectRef ref) : ref_(std::move(ref)) {}

    bool empty() const { return ref_ == nullptr; }
    const ObjectRef& ref() const { return ref_; }
    void release() { ref_.reset(); }  // "Set x = Nothing": drops the reference, never Quit

    Value call(std::string_view name, std::vector<Value> args = {}) const;
    Value get(std::string_view name, std::vector<Value> args = {}) const;
    void put(std::string_view name, Value value) const;
    // get() whose result must be an object.
    Object object(std::string_view name, std::vector<Value> args = {}) const;
    std::vector<Object> items() const;

  private:
    const ObjectRef& checked() const;
    ObjectRef ref_;
};

// ProgID -> server factory. Plays the part of the system's class registry: the Linux servers
// register here; on Windows an unregistered ProgID goes to COM.
class ServerRegistry {
  public:
    using Factory = std::function<ObjectRef()>;
    static ServerRegistry& instance();

    void add(std::string progId, Factory factory);
    void remove(std::string_view progId);
    // Creates the object; an unknown ProgID fails like an application that is not installed.
    ObjectRef create(std::string_view progId) const;
    bool has(std::string_view progId) const;
    Factory factory(std::string_view progId) const;  // empty when none is registered
    // Where ProgIDs that nobody registered go (on Windows: COM). Without one they fail.
    using Fallback = std::function<ObjectRef(std::string_view progId)>;
    void setFallback(Fallback fallback) { fallback_ = std::move(fallback); }

  private:
    std::map<std::string, Factory, std::less<>> factories_;  // keys lower-cased
    Fallback fallback_;
};

// CreateObject(progId): the one way the program starts an Office application.
Object CreateObject(std::string_view progId);

// Registers a factory for the lifetime of the guard and restores what was there before (tests).
class ScopedServer {
  public:
    ScopedServer(std::string progId, ServerRegistry::Factory factory);
    ~ScopedServer();
    ScopedServer(const ScopedServer&) = delete;
    ScopedServer& operator=(const ScopedServer&) = delete;

  private:
    std::string progId_;
    ServerRegistry::Factory previous_;
};

}  // namespace orrindale::automation
