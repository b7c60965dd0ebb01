// Who a program acts as. Run by root in a board that belongs to another user (the current
// directory, which holds "Wallspin.cfg" and "Wallspin.dat", is that user's), a program acts as
// that user, with that user's groups, for the whole run, as cron runs a job as the owner of
// its crontab: nothing the board's user could not read is copied into the board, and nothing
// the board's user could not write is written. A board that belongs to root runs as root.
#pragma once

#include <string_view>

namespace wall {

/// Before anything of the board is read or written (after any change of directory): when root
/// runs in a directory that belongs to another user, switches the process for good to that
/// user, its primary group and its supplementary groups. Any failure, an owner the user database
/// does not know included, writes one line naming `program` to standard error and is a fatal
/// stop with error 5: a program never runs on as root in another user's board.
void actAsBoardOwner(std::string_view program);

}  // namespace wall
