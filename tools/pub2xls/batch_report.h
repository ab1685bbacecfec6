// pub2xls --report: one line per document, CSV (RFC 4180, with a header line) or JSON lines,
// each line flushed as it is written so that an interrupted run leaves a usable report.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "command_line.h"

namespace orrindale::pub2xls {

struct ReportLine {
    std::string source;
    std::string target;
    // Unknown (written empty, or null) when the document was never opened.
    std::optional<int> pages, sheets, shapes;
    long long milliseconds = 0;
    std::string
        status;  // converted, failed, not-saved, refused, skipped, empty, left-out, leftover
    std::string message;
    // What a document lost or had moved on its way (it came through empty, shapes lay far off
    // the page, pictures were left out); empty when nothing.
    std::string warning;
};

// A CSV field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& text);
// A JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);
// The line, without its line end.
std::string FormatReportLine(const ReportLine& line, ReportFormat format);
// The CSV header line, without its line end.
std::string CsvHeader();

class BatchReport {
  public:
    // Creates (or empties) `path`; false, with `error` set, when it cannot be written.
    bool open(const std::string& path, ReportFormat format, std::string& error);
    // False once a line could not be written (the disk is full, the file went away).
    bool write(const ReportLine& line);

  private:
    std::ofstream out_;
    ReportFormat format_ = ReportFormat::Csv;
};

}  // namespace orrindale::pub2xls
