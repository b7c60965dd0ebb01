// The way to the board directory of a run as root: the -C directories entered, and the current
// directory, are judged as every other path is (race_free_walk.h, openBoardWay), so that a
// link of one user's cannot lend a run the rights of another user whose directory it points
// into. privileges.cpp holds it.
#pragma once

#include <string>

#include "core/failure.h"
#include "host/privileges.h"

namespace wall {

/// Enters `directory` (absolute, or from the directory entered last) for a program's run: as
/// root, through the way's judgement, keeping the way and the user it went on as in `way` for
/// actAsBoardOwner; otherwise as chdir does.
Failure enterBoardDirectory(BoardWay& way, const std::string& directory);

}  // namespace wall
