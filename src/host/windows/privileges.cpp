// Windows has no root that runs a board on another user's behalf: a scheduled task runs as the
// account it names, and that account's rights are what the files allow. So a program acts as
// whoever started it, and there is nothing to switch.
#include "host/privileges.h"

namespace wall {

void actAsBoardOwner(const BoardWay&, std::initializer_list<std::string_view>) {}

}  // namespace wall
