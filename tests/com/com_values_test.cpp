// Values between the program and COM: VARIANTs, BSTRs and UTF-16.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "office/com/com_variant.h"
#include "support/wide_text.h"

namespace orrindale::office::com {
namespace {

using automation::Value;

// Every text must survive UTF-8 to UTF-16 and back unchanged. The list includes the empty string,
// multi-byte sequences, and an embedded NUL that is kept by the explicit length 10. A byte that
// cannot be UTF-8 becomes U+FFFD.
TEST(WideText, RoundTripsEveryPlaneAndReplacesBrokenBytes) {
    const std::vector<std::string> texts = {"",
                                            "plain",
                                            "\xC3\xA9t\xC3\xA9",
                                            "\xE6\x9D\xB1\xE4\xBA\xAC",
                                            "\xF0\x9F\x93\x84 page",
                                            std::string("nul\0inside", 10)};
    for (const std::string& t : texts) {
        EXPECT_EQ(Utf8FromWide(WideFromUtf8(t)), t);
    }
    EXPECT_EQ(WideFromUtf8("\xC3\xA9"), std::wstring(L"\u00e9"));
    EXPECT_EQ(WideFromUtf8("\xF0\x9F\x93\x84").size(), 2u);  // a surrogate pair
    EXPECT_EQ(WideFromUtf8("a\xFF"), std::wstring(L"a\uFFFD"));
}

// Each value must convert to the listed VARTYPE and back to an equal Value. An empty string still
// becomes VT_BSTR, and a null ObjectRef becomes VT_DISPATCH.
TEST(Variants, ValuesRoundTripWithTheirTypes) {
    const std::vector<std::pair<Value, VARTYPE>> cases = {
        {Value{}, VT_EMPTY},
        {Value{true}, VT_BOOL},
        {Value{false}, VT_BOOL},
        {Value{std::int16_t{-7}}, VT_I2},
        {Value{std::int32_t{123456}}, VT_I4},
        {Value{2.5}, VT_R8},
        {Value{std::string("Tabelle 1 \xE2\x80\x93 \xC3\xBC")}, VT_BSTR},
        {Value{std::string()}, VT_BSTR},
        {Value{automation::ObjectRef{}}, VT_DISPATCH},  // Nothing
    };
    for (const auto& [value, type] : cases) {
        Variant v;
        ToVariant(value, *v.get());
        EXPECT_EQ(V_VT(v.get()), type);
        EXPECT_EQ(FromVariant(*v), value) << type;
    }
    Variant b;
    ToVariant(Value{true}, *b.get());
    EXPECT_EQ(V_BOOL(b.get()), VARIANT_TRUE);  // -1, as automation servers expect
}

// FromVariant maps types the program has no slot for. A VT_UI4 that fits in int32 stays an
// integer, while 4000000000 becomes a double. A date becomes its double and a byte becomes int16.
// A by-reference VT_I4 is read through its pointer, and VT_NULL becomes the empty Value.
TEST(Variants, OtherNumbersBecomeIntegersOrDoubles) {
    Variant u4;
    V_VT(u4.get()) = VT_UI4;
    V_UI4(u4.get()) = 4000000000u;
    EXPECT_EQ(FromVariant(*u4), Value{4000000000.0});

    Variant small;
    V_VT(small.get()) = VT_UI4;
    V_UI4(small.get()) = 42;
    EXPECT_EQ(FromVariant(*small), Value{std::int32_t{42}});

    Variant date;
    V_VT(date.get()) = VT_DATE;
    V_DATE(date.get()) = 45000.5;
    EXPECT_EQ(FromVariant(*date), Value{45000.5});

    Variant byte;
    V_VT(byte.get()) = VT_UI1;
    V_UI1(byte.get()) = 200;
    EXPECT_EQ(FromVariant(*byte), Value{std::int16_t{200}});

    LONG target = 17;
    Variant reference;
    V_VT(reference.get()) = VT_I4 | VT_BYREF;
    V_I4REF(reference.get()) = &target;
    EXPECT_EQ(FromVariant(*reference), Value{std::int32_t{17}});

    Variant null;
    V_VT(null.get()) = VT_NULL;
    EXPECT_EQ(FromVariant(*null), Value{});
}

// SafeArrayCreateVector(VT_I4, 0, 3) makes a three-element array. Reading it must throw type
// mismatch, number 13, instead of returning a value.
TEST(Variants, ArraysAreATypeMismatch) {
    Variant array;
    V_VT(array.get()) = VT_ARRAY | VT_I4;
    V_ARRAY(array.get()) = ::SafeArrayCreateVector(VT_I4, 0, 3);
    try {
        FromVariant(*array);
        ADD_FAILURE() << "an array was read";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.description(), automation::errors::kTypeMismatch);
        EXPECT_EQ(e.number(), 13);
    }
}

// VariantList's three slots are written in place. The first slot's BSTR has length 5, one unit for
// each ASCII letter. data() exposes the same slots for reading.
TEST(Variants, ArgumentListsKeepTheirStrings) {
    VariantList list(3);
    ToVariant(Value{std::string("first")}, list[0]);
    ToVariant(Value{std::int32_t{2}}, list[1]);
    ToVariant(Value{std::string("\xE6\x9D\xB1")}, list[2]);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(::SysStringLen(V_BSTR(&list[0])), 5u);
    EXPECT_EQ(FromVariant(list.data()[2]), Value{std::string("\xE6\x9D\xB1")});
}

}  // namespace
}  // namespace orrindale::office::com
