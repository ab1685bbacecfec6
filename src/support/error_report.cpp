/*
 * Turns a failure into the text of a warning box and shows it: BuildErrorReportText assembles the
 * text, ShowErrorReport puts it in an OK-only box captioned "Application Error", and Trap::report
 * counts the report and passes the description DescribeFailure draws from the exception, with the
 * trap's path and current line.
 */
#include "support/error_report.h"

#include "support/contact.h"

namespace orrindale {

std::string BuildErrorReportText(std::string_view description, std::string_view procedurePath,
                                 int line) {
    std::string text;
    text += description;
    text += "\r\n";
    text += procedurePath;
    text += "at line ";
    // A negative line is shown by its size: -104 reads "104".
    text += std::to_string(line < 0 ? -line : line);
    text += "\r\r";
    text += "Please email screenshot of this message to ";
    text += contact::kSupportEmail;
    return text;
}

void ShowErrorReport(UserInterface& ui, std::string_view description,
                     std::string_view procedurePath, int line) {
    ui.showMessage(BuildErrorReportText(description, procedurePath, line), MessageButtons::Ok,
                   MessageIcon::Warning, "Application Error");
}

std::string DescribeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void Trap::report(const std::exception_ptr& failure) {
    ++reports_;
    ShowErrorReport(ui_, DescribeFailure(failure), path_, line_);
}

}  // namespace orrindale
