// The uniform failure report: one modal "Application Error" box naming the operation and the
// line of the statement that was running, after which the operation carries on.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/user_interface.h"

namespace orrindale {

// The report's text, byte for byte: description, CR LF, path, "at line ", number, CR CR, plea.
std::string BuildErrorReportText(std::string_view description, std::string_view procedurePath,
                                 int line);

// Shows the "Application Error" box (warning icon, OK only).
void ShowErrorReport(UserInterface& ui, std::string_view description,
                     std::string_view procedurePath, int line);

// The description a failure carries (an automation error's text, or what() of anything else).
std::string DescribeFailure(const std::exception_ptr& failure);

// The trap of one reporting procedure. Each numbered statement runs through it: a failure is
// reported with the statement's line number and execution resumes with the next statement.
// A failure inside a routine without a trap of its own travels up to here as an exception.
class Trap {
  public:
    Trap(UserInterface& ui, std::string procedurePath) : ui_(ui), path_(std::move(procedurePath)) {}

    int line() const { return line_; }
    const std::string& path() const { return path_; }

    // A numbered statement.
    template <class F>
    void run(int line, F&& statement) {
        line_ = line;
        try {
            statement();
        } catch (...) {
            report(std::current_exception());
        }
    }

    // A numbered test. A failing test counts as held: the steps it governs still run.
    template <class F>
    bool test(int line, F&& condition) {
        line_ = line;
        try {
            return static_cast<bool>(condition());
        } catch (...) {
            report(std::current_exception());
            return true;
        }
    }

    // A numbered statement that yields a value; `fallback` when it fails.
    template <class T, class F>
    T value(int line, F&& expression, T fallback = T{}) {
        line_ = line;
        try {
            return expression();
        } catch (...) {
            report(std::current_exception());
            return fallback;
        }
    }

    // The start of a For Each loop. When the collection cannot be had, the body runs once
    // without a current item (one default-constructed element) and the loop then ends.
    template <class T, class F>
    std::vector<T> loop(int line, F&& collection) {
        line_ = line;
        try {
            return collection();
        } catch (...) {
            report(std::current_exception());
            return std::vector<T>(1);
        }
    }

    void report(const std::exception_ptr& failure);
    // How many reports this trap has shown.
    int reports() const { return reports_; }

  private:
    UserInterface& ui_;
    std::string path_;
    int line_ = 0;  // before the first numbered line the report says 0
    int reports_ = 0;
};

// Runs a statement with every failure suppressed (the probing routines' silent trap).
// Returns whether it ran without a failure.
template <class F>
bool Quietly(F&& statement) {
    try {
        statement();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace orrindale
