/*
 * Converts between the program's automation values and COM VARIANTs, and gives VARIANT arrays and
 * BSTRs owners that free them. FromVariant first dereferences by-reference VARIANTs, then maps
 * each scalar type onto the narrowest of the program's value kinds and wraps interfaces as
 * ComDispatch objects. ToVariant goes the other way, and only ComDispatch objects turn back into
 * IDispatch pointers. A value that cannot be converted raises the automation "Type mismatch" error
 * with number 13, and COM failures raise ComError.
 */
#include "office/com/com_variant.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "office/com/com_dispatch.h"
#include "office/com/com_error.h"
#include "support/wide_text.h"

namespace orrindale::office::com {

namespace {

namespace errors = automation::errors;

// Some SDKs declare the source of VariantChangeType and VariantCopyInd without const; neither
// writes to it.
VARIANTARG* source(const VARIANT& in) {
    return const_cast<VARIANTARG*>(&in);
}

// Every conversion this file cannot make ends here, so callers see one error kind for all of them.
[[noreturn]] void typeMismatch() {
    throw automation::AutomationError(std::string(errors::kTypeMismatch), 13);
}

// A null interface becomes Nothing, not an error. QueryInterface hands back a new reference, which
// the ComDispatch owns, so the reference held by the VARIANT is left alone. An interface without
// IDispatch is a type mismatch.
automation::Value objectValue(IUnknown* object) {
    if (!object) {
        return automation::ObjectRef{};  // Nothing
    }
    IDispatch* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
        !dispatch) {
        typeMismatch();
    }
    return automation::ObjectRef(std::make_shared<ComDispatch>(ComPtr<IDispatch>(dispatch)));
}

// Any other numeric VARIANT (unsigned, 64-bit, single, currency, date, decimal): a 32-bit integer
// when it is one exactly, else a double.
automation::Value numberValue(const VARIANT& in) {
    // Holding the converted value in a Variant clears it on every path, including the throw.
    Variant converted;
    if (FAILED(::VariantChangeType(converted.get(), source(in), 0, VT_R8))) {
        typeMismatch();
    }
    const double d = V_R8(converted.get());
    // Integer sources stay exact within the range, so VT_UI4 7 becomes int32 7 and VT_UI4
    // 4000000000 becomes a double. Single, currency, date and decimal stay doubles even when
    // whole: a date of 45000.0 remains 45000.0.
    if (V_VT(&in) != VT_R4 && V_VT(&in) != VT_CY && V_VT(&in) != VT_DATE &&
        V_VT(&in) != VT_DECIMAL && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(d);
    }
    return d;
}

}  // namespace

// VariantInit sets every element to VT_EMPTY, so the destructor's VariantClear is valid for
// elements that were never filled.
VariantList::VariantList(std::size_t count) : items_(count) {
    for (VARIANTARG& v : items_) {
        ::VariantInit(&v);
    }
}

VariantList::~VariantList() {
    for (VARIANTARG& v : items_) {
        ::VariantClear(&v);
    }
}

Bstr::Bstr(std::string_view utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    // The length-counted allocation keeps embedded NULs; a null result means allocation failed.
    text_ = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!text_) {
        throw ComError(E_OUTOFMEMORY);
    }
}

void ToVariant(const automation::Value& value, VARIANT& out) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                V_VT(&out) = VT_EMPTY;
            } else if constexpr (std::is_same_v<T, bool>) {
                V_VT(&out) = VT_BOOL;
                V_BOOL(&out) = v ? VARIANT_TRUE : VARIANT_FALSE;
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                V_VT(&out) = VT_I2;
                V_I2(&out) = v;
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                V_VT(&out) = VT_I4;
                V_I4(&out) = v;
            } else if constexpr (std::is_same_v<T, double>) {
                V_VT(&out) = VT_R8;
                V_R8(&out) = v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                // If the allocation throws, `out` is not yet touched; release then hands the
                // string's ownership to `out`.
                Bstr text(v);
                V_VT(&out) = VT_BSTR;
                V_BSTR(&out) = text.release();
            } else {
                static_assert(std::is_same_v<T, automation::ObjectRef>);
                IDispatch* dispatch = nullptr;
                // A Nothing reference becomes VT_DISPATCH with a null pointer.
                if (v) {
                    const auto* com = dynamic_cast<const ComDispatch*>(v.get());
                    if (!com) {
                        typeMismatch();
                    }
                    // The added reference belongs to `out`, and a later VariantClear on it
                    // balances the count.
                    dispatch = AddReference(com->get()).release();
                }
                V_VT(&out) = VT_DISPATCH;
                V_DISPATCH(&out) = dispatch;
            }
        },
        value);
}

automation::Value FromVariant(const VARIANT& in) {
    // VariantCopyInd copies the referenced value into a fresh Variant, so the recursion sees a
    // plain value; the copy is freed when this returns.
    if ((V_VT(&in) & VT_BYREF) != 0) {
        Variant copy;
        if (HRESULT hr = ::VariantCopyInd(copy.get(), source(in)); FAILED(hr)) {
            throw ComError(hr);
        }
        return FromVariant(*copy);
    }
    switch (V_VT(&in)) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_ERROR:  // a missing optional argument
            return {};
        case VT_BOOL:
            return V_BOOL(&in) != VARIANT_FALSE;
        // 8-bit values and VT_I2 fit int16. VT_UI2 goes to int32 because 65535 would not fit
        // int16.
        case VT_I1:
            return static_cast<std::int16_t>(V_I1(&in));
        case VT_UI1:
            return static_cast<std::int16_t>(V_UI1(&in));
        case VT_I2:
            return static_cast<std::int16_t>(V_I2(&in));
        case VT_UI2:
            return static_cast<std::int32_t>(V_UI2(&in));
        case VT_I4:
            return static_cast<std::int32_t>(V_I4(&in));
        case VT_INT:
            return static_cast<std::int32_t>(V_INT(&in));
        case VT_R8:
            return static_cast<double>(V_R8(&in));
        case VT_BSTR: {
            BSTR text = V_BSTR(&in);
            // A null BSTR reads as an empty string; SysStringLen keeps embedded NULs.
            return text ? Utf8FromWide(std::wstring_view(text, ::SysStringLen(text)))
                        : std::string();
        }
        case VT_DISPATCH:
            return objectValue(V_DISPATCH(&in));
        case VT_UNKNOWN:
            return objectValue(V_UNKNOWN(&in));
        case VT_UI4:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_R4:
        case VT_CY:
        case VT_DATE:
        case VT_DECIMAL:
            return numberValue(in);
        // typeMismatch never returns, so this path needs no return value.
        default:  // arrays and the rarer types: nothing the program uses
            typeMismatch();
    }
}

}  // namespace orrindale::office::com
