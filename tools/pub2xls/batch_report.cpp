/*
 * Formats one report line per document, as CSV or as JSON lines, and writes it to a file. CsvField
 * and JsonString escape single values, and FormatReportLine joins a ReportLine's fields in the
 * order CsvHeader names them. BatchReport::open must come before write: it stores the format,
 * truncates the file and, for CSV only, writes the header, while write appends and flushes one
 * line at a time.
 */
#include "batch_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/utf8.h"

namespace orrindale::pub2xls {

namespace {

// An absent count is written as `unknown`: FormatReportLine passes "" for CSV and "null" for JSON.
std::string number(const std::optional<int>& n, const char* unknown) {
    return n ? std::to_string(*n) : std::string(unknown);
}

}  // namespace

// Only fields holding a comma, quote, CR or LF are quoted, and each quote inside is doubled: x"y
// becomes "x""y", while plain abc stays abc.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // `i` moves forward by whole UTF-8 sequences, not always by one byte.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
            ++i;
        } else if (const std::size_t n = Utf8SequenceLength(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string CsvHeader() {
    return "source,target,pages,sheets,shapes,milliseconds,status,message,warning";
}

std::string FormatReportLine(const ReportLine& line, ReportFormat format) {
    if (format == ReportFormat::Csv) {
        return CsvField(line.source) + "," + CsvField(line.target) + "," + number(line.pages, "") +
               "," + number(line.sheets, "") + "," + number(line.shapes, "") + "," +
               std::to_string(line.milliseconds) + "," + CsvField(line.status) + "," +
               CsvField(line.message) + "," + CsvField(line.warning);
    }
    return "{\"source\":" + JsonString(line.source) + ",\"target\":" + JsonString(line.target) +
           ",\"pages\":" + number(line.pages, "null") +
           ",\"sheets\":" + number(line.sheets, "null") +
           ",\"shapes\":" + number(line.shapes, "null") +
           ",\"milliseconds\":" + std::to_string(line.milliseconds) +
           ",\"status\":" + JsonString(line.status) + ",\"message\":" + JsonString(line.message) +
           ",\"warning\":" + JsonString(line.warning) + "}";
}

bool BatchReport::open(const std::string& path, ReportFormat format, std::string& error) {
    format_ = format;
    // CSV ends its lines with CR LF, as RFC 4180 has it; binary mode keeps them so on Windows.
    out_.open(std::filesystem::path(std::u8string(path.begin(), path.end())),
              std::ios::binary | std::ios::trunc);
    if (!out_) {
        error = std::strerror(errno);
        return false;
    }
    if (format_ == ReportFormat::Csv) {
        // errno is cleared so that a stale value from an earlier call is not reported when the
        // stream fails without setting it.
        errno = 0;
        out_ << CsvHeader() << "\r\n" << std::flush;
        if (!out_) {
            // A file that opens but takes nothing (a full disk, /dev/full).
            error = errno != 0 ? std::strerror(errno) : "nothing could be written to it";
            return false;
        }
    }
    return true;
}

// The failbit is never cleared, so once a write fails, this and every later write return false.
bool BatchReport::write(const ReportLine& line) {
    out_ << FormatReportLine(line, format_) << (format_ == ReportFormat::Csv ? "\r\n" : "\n")
         << std::flush;
    return static_cast<bool>(out_);
}

}  // namespace orrindale::pub2xls
