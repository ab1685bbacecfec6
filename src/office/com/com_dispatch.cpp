/*
 * Wraps a COM IDispatch so the automation layer can call members by name and list a collection's
 * items. memberId resolves a name to a DISPID once and caches it; invoke turns the argument Values
 * into a reversed VARIANT array, calls Invoke and converts the result back; enumerate asks for
 * _NewEnum and walks the IEnumVARIANT it yields one item at a time. Every COM failure becomes an
 * AutomationError through ComError, which takes the server's own description from EXCEPINFO when
 * Invoke reports DISP_E_EXCEPTION.
 */
#include "office/com/com_dispatch.h"

#include <utility>

#include "office/com/com_error.h"
#include "office/com/com_variant.h"
#include "support/wide_text.h"

namespace orrindale::office::com {

namespace {

namespace errors = automation::errors;

// Raised when the object has no _NewEnum member or what it returns gives no IEnumVARIANT, so
// callers see number 451 rather than 438.
[[noreturn]] void notCollection() {
    throw automation::AutomationError(std::string(errors::kNotCollection), 451);
}

}  // namespace

ComDispatch::ComDispatch(ComPtr<IDispatch> object) : object_(std::move(object)) {}

DISPID ComDispatch::memberId(std::string_view name) {
    // The cache key is lower-cased to match GetIDsOfNames' case-insensitivity, so "Visible" and
    // "visible" share one lookup. A failed lookup is not cached; each later call asks the object
    // again.
    std::string key = automation::lowerAscii(name);
    if (auto it = memberIds_.find(key); it != memberIds_.end()) {
        return it->second;
    }
    // GetIDsOfNames wants a non-const LPOLESTR, hence data(); `wide` must stay alive until the
    // call returns.
    std::wstring wide = WideFromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        FAILED(hr)) {
        throw ComError(hr);
    }
    memberIds_.emplace(std::move(key), id);
    return id;
}

automation::Value ComDispatch::invoke(std::string_view name, automation::CallKind kind,
                                      std::vector<automation::Value> args) {
    const DISPID id = memberId(name);
    const bool put = kind == automation::CallKind::PropertyPut;
    // A put needs at least its value; with no arguments it fails with 450 before anything is sent.
    if (put && args.empty()) {
        throw automation::AutomationError(std::string(errors::kWrongArguments), 450);
    }

    // Invoke takes the arguments last to first; a property put passes its value (our last
    // argument) as the named argument DISPID_PROPERTYPUT.
    VariantList list(args.size());
    // Example: args a, b, c fill the list as c, b, a. For a put the value is the last argument and
    // so lands in list[0], the slot Invoke pairs with the first named argument,
    // DISPID_PROPERTYPUT.
    for (std::size_t i = 0; i < args.size(); ++i) {
        ToVariant(args[i], list[args.size() - 1 - i]);
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = list.data();
    params.cArgs = static_cast<UINT>(list.size());
    if (put) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    // Like the classic late-bound caller, a call or a read lets the member decide whether it is
    // a method or a property.
    const WORD flags = put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET;

    Variant result;
    ExceptionInfo info;
    UINT badArgument = 0;
    // A put passes no result VARIANT; badArgument is received but not reported.
    HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                 put ? nullptr : result.get(), info.get(), &badArgument);
    if (FAILED(hr)) {
        throw ComError(hr, hr == DISP_E_EXCEPTION ? info.filled() : nullptr);
    }
    return put ? automation::Value{} : FromVariant(*result);
}

std::vector<automation::Value> ComDispatch::enumerate() {
    DISPPARAMS none{};
    Variant enumerator;
    ExceptionInfo info;
    HRESULT hr = object_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                 DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, enumerator.get(),
                                 info.get(), nullptr);
    // These two codes mean the object has no enumerator member, reported as "not a collection"
    // instead of the generic missing-member error.
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) {
        notCollection();
    }
    if (FAILED(hr)) {
        throw ComError(hr, hr == DISP_E_EXCEPTION ? info.filled() : nullptr);
    }
    IUnknown* source = nullptr;
    // _NewEnum may come back as IUnknown or IDispatch; both are asked for IEnumVARIANT. `source`
    // is borrowed from `enumerator`, which outlives its use here.
    if (V_VT(&*enumerator) == VT_UNKNOWN) {
        source = V_UNKNOWN(enumerator.get());
    } else if (V_VT(&*enumerator) == VT_DISPATCH) {
        source = V_DISPATCH(enumerator.get());
    }
    IEnumVARIANT* raw = nullptr;
    if (!source ||
        FAILED(source->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&raw))) || !raw) {
        notCollection();
    }
    ComPtr<IEnumVARIANT> items(raw);

    std::vector<automation::Value> out;
    for (;;) {
        // A fresh Variant each round, so the previous item is released before the next is fetched.
        Variant item;
        ULONG fetched = 0;
        hr = items->Next(1, item.get(), &fetched);
        if (FAILED(hr)) {
            throw ComError(hr);
        }
        // Next returns S_FALSE (a success code) when the items run out, which ends the loop just
        // as zero fetched items does.
        if (hr != S_OK || fetched == 0) {
            break;
        }
        out.push_back(FromVariant(*item));
    }
    return out;
}

}  // namespace orrindale::office::com
