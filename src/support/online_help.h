// "Help": the offer to open the online manual; and the home page that start-up opens now and
// then.
#pragma once

#include <cstdint>
#include <string>

#include "support/user_interface.h"

namespace orrindale {

inline constexpr const char* kHelpProcedurePath = "in Tessaly2021/08/31.Form1.PushButton4_Click ";
inline constexpr const char* kOpenManualQuestion = "Would you like view the online help manual?";
// The draw that opens the home page, one of 1..100.
inline constexpr int kHomePageDraw = 7;

// "Help": asks, and on Yes the manual opens in the web browser. Failures are reported under the
// button's own path and the handler goes on. (The program needs no elevation, so Help gives no
// advice to lower User Account Control: switching off a security prompt is advice nobody should
// follow for this program.)
void PushButton4_Click(UserInterface& ui, Shell& shell);

// Seconds since local midnight, the seed of the home-page draw.
std::uint32_t SecondsSinceMidnight();
// A whole number from 1 to 100 drawn from a generator seeded with `seed`.
int DrawOneToHundred(std::uint32_t seed);
// Opens the maker's home page when the draw seeded with `seed` is 7 (about one start in a
// hundred). Failures are not caught here.
void MaybeOpenHomePage(Shell& shell, std::uint32_t seed);
// The same, seeded from the time of day.
void MaybeOpenHomePage(Shell& shell);

}  // namespace orrindale
