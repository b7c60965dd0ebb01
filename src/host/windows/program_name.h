// The program's name on the Windows host, for its fatal-stop lines and the terminal's messages.
#pragma once

#include <string_view>

namespace wall {

/// The program's name as the host started it ("wallspin").
std::string_view hostProgramName();

}  // namespace wall
