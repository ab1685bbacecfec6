// The advice texts the availability checks must show, word for word, shared by the tests that
// run the checks against scripted servers and against COM.
#pragma once

namespace orrindale::test {

inline constexpr const char* kPublisherAdvice =
    "Publisher is not installed on this computer. You need to have it installed to use this "
    "software without error.";
inline constexpr const char* kExcelAdvice =
    "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
    "1. Please make sure Excel is installed on this computer.\r\n\r\n"
    "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without "
    "any interrupting window (such as an Excel file recovery window).\r\n\r\n"
    "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens "
    "normally without any interrupting messages.\r\n\r\n"
    "4. All versions of Excel are supported by this software except for the rare Excel Starter "
    "and Student editions.";
inline constexpr const char* kExcelMissing =
    "Excel is not installed on this computer. You need to have it installed to use this "
    "software without error.";

}  // namespace orrindale::test
