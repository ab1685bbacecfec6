// COM codes as the program describes and numbers them.
#include <gtest/gtest.h>

#include <string>

#include "office/com/com_error.h"

namespace orrindale::office::com {
namespace {

namespace errors = automation::errors;

// Reinterprets a hex literal as an HRESULT; codes above 0x7FFFFFFF become negative.
HRESULT Code(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

// The description expected for a code without server text: the system's message when it has
// one (Windows), else the program's table (Wine has none for these codes).
std::string Expected(HRESULT code, const std::string& table) {
    const std::string system = SystemMessage(code);
    return system.empty() ? table : system;
}

// For each code, the table text and the runtime number must match. A ComError built from the code
// alone must carry the same number, and its description uses the system's text when the system has
// one.
TEST(ComErrors, TheTableNamesTheCodesTheProgramMeets) {
    const struct {
        std::uint32_t code;
        std::string text;
        std::int32_t number;
    } cases[] = {
        {0x80040154, "Class not registered", 429},
        {0x800401F3, "Invalid class string", 429},
        {0x80020006, std::string(errors::kNoMember), 438},
        {0x8002000E, std::string(errors::kWrongArguments), 450},
        {0x80020009, "Exception occurred", 440},
        {0x80020005, std::string(errors::kTypeMismatch), 13},
        {0x800A0046, "Permission denied", 70},  // the runtime's own numbers, raised by servers
        {0x800A0035, "File not found", 53},
        {0x800A004C, "Path not found", 76},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableMessage(Code(c.code)), c.text) << std::hex << c.code;
        EXPECT_EQ(ErrorNumber(Code(c.code)), c.number) << std::hex << c.code;
        EXPECT_EQ(ComError(Code(c.code)).description(), Expected(Code(c.code), c.text));
        EXPECT_EQ(ComError(Code(c.code)).number(), c.number);
    }
}

// A code missing from the table has empty table text and uses the HRESULT itself as its error
// number. Its description is the code in hex unless the system has a message for it.
TEST(ComErrors, AnUnknownCodeKeepsItsNumberAndShowsIt) {
    const HRESULT code = Code(0x8ABC1234);
    EXPECT_EQ(TableMessage(code), "");
    EXPECT_EQ(ErrorNumber(code), static_cast<std::int32_t>(code));
    EXPECT_EQ(DescribeFailure(code), Expected(code, "Automation error 0x8ABC1234"));
}

// A server's own description wins over both the system text and the table. The trailing CR LF is
// stripped and the UTF-16 text arrives as UTF-8. The number comes from scode, not from the
// DISP_E_EXCEPTION passed in.
TEST(ComErrors, TheServersOwnTextComesFirst) {
    ExceptionInfo info;
    info.get()->scode = Code(0x800A0046);
    info.get()->bstrDescription = ::SysAllocString(L"Datei ist schreibgesch\u00fctzt\r\n");
    const automation::AutomationError e = ComError(DISP_E_EXCEPTION, info.filled());
    EXPECT_EQ(e.description(), "Datei ist schreibgesch\xC3\xBCtzt");
    EXPECT_EQ(e.number(), 70);
}

// When EXCEPINFO carries no text, scode decides both the description and the number. With scode
// unset, wCode gives the number. With both unset, DISP_E_EXCEPTION itself is described.
TEST(ComErrors, AServerExceptionWithoutTextIsDescribedByItsCode) {
    ExceptionInfo byCode;
    byCode.get()->scode = Code(0x800A0035);
    EXPECT_EQ(ComError(DISP_E_EXCEPTION, byCode.filled()).description(),
              Expected(Code(0x800A0035), "File not found"));
    EXPECT_EQ(ComError(DISP_E_EXCEPTION, byCode.filled()).number(), 53);

    ExceptionInfo byNumber;  // old servers fill in wCode instead of scode
    byNumber.get()->wCode = 76;
    EXPECT_EQ(ComError(DISP_E_EXCEPTION, byNumber.filled()).number(), 76);

    ExceptionInfo empty;
    EXPECT_EQ(ComError(DISP_E_EXCEPTION, empty.filled()).description(),
              Expected(DISP_E_EXCEPTION, "Exception occurred"));
}

// A deferred fill-in callback that supplies only a description.
HRESULT STDAPICALLTYPE FillLater(EXCEPINFO* info) {
    info->bstrDescription = ::SysAllocString(L"Filled in later");
    return S_OK;
}

// DescribeFailure runs the callback before it reads the description, then clears the pointer.
TEST(ComErrors, DeferredTextIsFilledInBeforeItIsRead) {
    ExceptionInfo info;
    info.get()->scode = Code(0x800A0046);
    info.get()->pfnDeferredFillIn = &FillLater;
    EXPECT_EQ(DescribeFailure(DISP_E_EXCEPTION, info.filled()), "Filled in later");
    EXPECT_EQ(info.get()->pfnDeferredFillIn, nullptr);  // only once
}

}  // namespace
}  // namespace orrindale::office::com
