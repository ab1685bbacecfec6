// The maker's addresses, in one place. The reserved .example domain names no real site or mailbox.
#pragma once

#include <string_view>

namespace orrindale::contact {
inline constexpr std::string_view kSupportEmail = "support@kestrelby.example";
inline constexpr std::string_view kHelpManualUrl = "https://kestrelby.example/orrindale/help/";
inline constexpr std::string_view kHomePageUrl = "https://kestrelby.example/";
}  // namespace orrindale::contact
