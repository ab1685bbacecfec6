/*
 * Keeps settings in an in-memory map keyed by the (application, section, key) triple, reads and
 * saves them through any store, and converts between text and truth values the way the runtime
 * does.
 */
#include "support/settings.h"

#include <cctype>
#include <cstdlib>

#include "base/automation.h"

namespace orrindale {

std::optional<std::string> MemorySettingsStore::read(const std::string& application,
                                                     const std::string& section,
                                                     const std::string& key) const {
    auto it = values_.find({application, section, key});
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemorySettingsStore::write(const std::string& application, const std::string& section,
                                const std::string& key, const std::string& value) {
    // Writing an existing triple again replaces its value rather than adding a second one.
    values_[{application, section, key}] = value;
}

std::string GetSetting(const SettingsStore& store, const std::string& application,
                       const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
    return store.read(application, section, key).value_or(defaultValue);
}

void SaveSetting(SettingsStore& store, const std::string& application, const std::string& section,
                 const std::string& key, const std::string& value) {
    store.write(application, section, key, value);
}

bool TextToTruth(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    // Only spaces are trimmed, so tabs or line breaks around the text make it fail; text of spaces
    // alone becomes empty and fails below.
    std::string t =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::string lower = automation::lowerAscii(t);
    if (lower == "true") {
        return true;
    }
    if (lower == "false") {
        return false;
    }
    // Plain decimal text only: strtod would also take "inf", "nan" and hexadecimal forms,
    // which the runtime refuses.
    if (!t.empty() && t.find_first_not_of("0123456789+-.eE") == std::string::npos) {
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        // The whole text must be used: "1.5" gives true and "0.0" false, while "1-2" passes the
        // character test but strtod stops at the minus, so it reaches the mismatch.
        if (end == t.c_str() + t.size()) {
            return d != 0.0;
        }
    }
    throw automation::AutomationError(std::string(automation::errors::kTypeMismatch), 13);
}

std::string TruthToText(bool value) {
    return value ? "True" : "False";
}

}  // namespace orrindale
