// VARIANT and BSTR with owners, and the conversions between automation values and VARIANTs.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/automation.h"

namespace orrindale::office::com {

// A VARIANT that is cleared (strings freed, interfaces released) when it goes.
class Variant {
  public:
    Variant() { ::VariantInit(&value_); }
    ~Variant() { ::VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT& operator*() const { return value_; }

  private:
    VARIANT value_;
};

// The argument block of one call: a contiguous VARIANTARG array, every element cleared at the end.
class VariantList {
  public:
    explicit VariantList(std::size_t count);
    ~VariantList();
    VariantList(const VariantList&) = delete;
    VariantList& operator=(const VariantList&) = delete;

    VARIANTARG* data() { return items_.empty() ? nullptr : items_.data(); }
    VARIANTARG& operator[](std::size_t i) { return items_[i]; }
    std::size_t size() const { return items_.size(); }

  private:
    std::vector<VARIANTARG> items_;
};

// A BSTR made from UTF-8 text, freed when it goes.
class Bstr {
  public:
    explicit Bstr(std::string_view utf8);
    ~Bstr() { ::SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return text_; }
    BSTR release() {
        BSTR t = text_;
        text_ = nullptr;
        return t;
    }

  private:
    BSTR text_;
};

// Writes `value` into `out`, which must be empty (VT_EMPTY). Objects of the program's own servers
// cannot cross into COM: they fail with "Type mismatch".
void ToVariant(const automation::Value& value, VARIANT& out);
// Reads a VARIANT; `in` keeps its ownership. Numbers come back as 16- or 32-bit integers when they
// are integers of that size, else as doubles; objects as new references.
automation::Value FromVariant(const VARIANT& in);

}  // namespace orrindale::office::com
