#include "support/online_help.h"

#include <ctime>
#include <random>

#include "support/contact.h"
#include "support/error_report.h"

namespace orrindale {

void PushButton4_Click(UserInterface& ui, Shell& shell) {
    Trap trap(ui, kHelpProcedurePath);
    // The steps keep their line numbers (102, 104) in the error report.
    // An answered No ends here. A question that failed is reported and the handler goes on
    // with the next step, as after any failing step: the manual opens.
    const MessageAnswer answer = trap.value(
        102,
        [&] {
            return ui.showMessage(kOpenManualQuestion, MessageButtons::YesNo, MessageIcon::None);
        },
        MessageAnswer::Yes);
    if (answer != MessageAnswer::Yes) {
        return;
    }
    // The shell's open verb gets the bare address: the quotes a Windows command line needs
    // would be taken as part of the address by xdg-open.
    trap.run(104, [&] { shell.open(std::string(contact::kHelpManualUrl)); });
}

std::uint32_t SecondsSinceMidnight() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

int DrawOneToHundred(std::uint32_t seed) {
    std::mt19937 generator(seed);
    // A uniform number in [0, 1) from one 32-bit draw, the same on every platform.
    const double uniform = static_cast<double>(generator()) / 4294967296.0;
    return static_cast<int>(uniform * 100.0) + 1;
}

void MaybeOpenHomePage(Shell& shell, std::uint32_t seed) {
    if (DrawOneToHundred(seed) == kHomePageDraw) {
        // The browser is reached through the shell's open verb rather than a command line.
        shell.open(std::string(contact::kHomePageUrl));
    }
}

void MaybeOpenHomePage(Shell& shell) {
    MaybeOpenHomePage(shell, SecondsSinceMidnight());
}

}  // namespace orrindale
