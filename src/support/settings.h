// The per-user settings store: text values under (application, section, key). On Linux it is an
// INI file in the user's configuration folder (the Qt layer's QSettings); on Windows the per-user
// registry area of GetSetting/SaveSetting.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace orrindale {

// A value the store could not keep. Inside an operation with a trap it reaches that trap's
// report like any other failing statement.
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or nothing when the key is missing (an empty stored value is "").
    virtual std::optional<std::string> read(const std::string& application,
                                            const std::string& section,
                                            const std::string& key) const = 0;
    // Throws SettingsWriteError when the value cannot be stored.
    virtual void write(const std::string& application, const std::string& section,
                       const std::string& key, const std::string& value) = 0;
};

// An in-memory store for tests and the command line.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> read(const std::string& application, const std::string& section,
                                    const std::string& key) const override;
    void write(const std::string& application, const std::string& section,
               const std::string& key, const std::string& value) override;

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values_;
};

// The program's one application and section name.
inline constexpr const char* kSettingsApplication = "Kestrelby";
inline constexpr const char* kSettingsSection = "Orrindale";

// GetSetting: the stored value if the key exists (even when empty), else the default.
std::string GetSetting(const SettingsStore& store, const std::string& application,
                       const std::string& section, const std::string& key,
                       const std::string& defaultValue);
void SaveSetting(SettingsStore& store, const std::string& application, const std::string& section,
                 const std::string& key, const std::string& value);

// The runtime's text-to-truth conversion: "True"/"False" in any letter case, or a number
// (0 false, anything else true). Any other text fails with "Type mismatch".
bool TextToTruth(const std::string& text);
// "True" or "False".
std::string TruthToText(bool value);

}  // namespace orrindale
