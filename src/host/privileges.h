// Who a program acts as. Run by root in a board that belongs to another user (the current
// directory, which holds "Wallspin.cfg" and "Wallspin.dat", is that user's, or its data files
// are), a program acts as that user, with that user's groups, for the whole run, as cron runs
// a job as the owner of its crontab: nothing the board's user could not read is copied into
// the board, and nothing the board's user could not write is written. A board that belongs to
// root wholly runs as root, and only when nobody else can change what it reads, as cron and
// sshd refuse a crontab or a key file that others may write.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace wall {

/// The way a program took to its board directory, as judged when it entered each -C directory
/// run as root (changeDirectory, host/process.h), for actAsBoardOwner to decide by: whoever may
/// change that way decides whom the run acts as. A program's command makes one, unjudged, and
/// hands it to both; a host that never switches users keeps nothing in it.
struct BoardWay {
  bool judged = false;     ///< a -C directory was entered and its way judged
  std::string path;        ///< that directory, absolute, as walked (links and "..", as given)
  unsigned long user = 0;  ///< the user the way went on as (0: root alone could change it)
};

/// Before anything of the board is read or written (after any change of directory), when the
/// effective user is root: in a directory that belongs to another user, switches the process
/// for good to that user, its primary group and its supplementary groups. In a directory of
/// root's, a data file (found by the case rule) that belongs to another user decides in the
/// same way; the run is refused when the two data files have two such owners, when the
/// directory may be written by its group or others without the sticky bit, when a data file
/// may be written by its group or others or is a symbolic link, and, in a directory that others
/// may add files to, when a data file is not there under its own name or has more than one. Each
/// refusal, and each failure to switch (an owner the user database does not know included), is a
/// fatal stop with error 5 whose one line says what is wrong: a program never runs on as root in a
/// board that somebody else controls. `dataFiles` are the names of the board's data files; `way`
/// is the way the program's -C directories took (the current directory's, judged here, when it
/// entered none).
void actAsBoardOwner(const BoardWay& way, std::initializer_list<std::string_view> dataFiles);

}  // namespace wall
