// The race-free walk: where a file to be written or read is, walked one component at a time
// from directory handles, following only links of the effective user or root (run as root, as
// root_trust.h judges). The protocol: doc/DESIGN.md, "The durability protocol".
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/linux/walks.h"

namespace wall {

/// A file to be written: a handle of its directory and its name there.
struct WritePlace {
  int directory = -1;  ///< opened for reading where allowed (fsync, flock), otherwise O_PATH
  std::string name;
  int reopenError = 0;    ///< why the directory could not be opened for reading; 0: it was
  bool borrowed = false;  ///< `directory` belongs to the walks' WalkCache: never closed here
  dev_t device = 0;       ///< the directory's device and inode, when `borrowed`
  ino_t inode = 0;
  uid_t actAs = 0;  ///< run as root: the user the file is written as (ActingAs); 0: root
  struct stat directoryInfo {};  ///< the directory's status, as the walk judged it
  std::string refusal;           ///< for EACCES from a refused entry: why, and what ends it
  bool nameLooked = false;       ///< the walk looked at `name` in `directory` (not following it)
  bool nameExists = false;       ///< and found it, with the status `nameInfo`
  struct stat nameInfo {};
  WritePlace() = default;
  WritePlace(const WritePlace&) = delete;
  WritePlace& operator=(const WritePlace&) = delete;
  WritePlace(WritePlace&& other) noexcept;
  WritePlace& operator=(WritePlace&& other) noexcept;
  ~WritePlace();
};

/// Finds where `path` is written, following only links of the effective user or root; 0 or
/// the host error (EACCES for a refused link, ENOENT/ENOTDIR for a missing directory, EISDIR
/// for a path naming a directory). Every function here walks with the calling thread's
/// `walks` (walks.h): whose rights it has, and what its run keeps.
int findWritePlace(Walks& walks, const std::string& path, WritePlace& place);

/// The refusal of a file opened at `place` whose status is `opened`, for a run acting as root
/// (the walk judged the name; this judges what was opened under it); empty when it is used.
std::string refusalOfOpened(Walks& walks, const WritePlace& place, const std::string& path,
                            const struct stat& opened);

/// Opens `path` to read it with `flags`; gives the descriptor, or -1 with errno set. The path
/// is walked as a write is, so a symbolic link on its way that belongs to another user is not
/// followed (EACCES): a user who may write a source's directory cannot make root read a file
/// only root may read, nor a board's user's private file be read through a third user's link.
/// Any other user's walk follows only links of that user or root, as a write does. With
/// `refusal`, a refused entry's line is given there.
/// With `opened`, the status of the file opened is given there.
int openToRead(Walks& walks, const std::string& path, int flags, std::string* refusal = nullptr,
               struct stat* opened = nullptr);

/// For a run that acts as root: the user that a walk to `directory` goes on as there, or as far
/// as it gets (0: root), with whose rights the case rule looks names up in it, so that a link of
/// another user's shows no more of where it points than that user may see; 0 otherwise.
uid_t lookupUserOf(Walks& walks, const std::string& directory);

/// Opens the board directory `path` for a run as root, its way judged as every other path's
/// (judgeAsRoot), except that a directory of another user's in a sticky directory is, like one
/// in a directory of root's, that user's to change: from the first directory of another user's
/// on, the way is walked as that user (links of that user or root only), so a link of the board
/// user's leads on with that user's rights only. Makes nothing. 0 with the directory's handle
/// (opened for reading) and `wayUser`, the user the way went on as (0: root alone could change
/// it), or the host error (EACCES for a refusal, whose line is `refusal`).
int openBoardWay(Walks& walks, const std::string& path, int& directory, uid_t& wayUser,
                 std::string& refusal);

/// Opens the directory `path` to write in, walked as findWritePlace walks (links of the
/// effective user or root only), making each directory missing on the way (mode 0755 less the
/// umask); 0 or the host error (EACCES for a refused link, ENOTDIR for a file on the way).
/// With `actAs`, the user the walk went on as there (WritePlace::actAs; 0: root), as whom
/// whatever is made in it is to be made.
int openWriteDirectory(Walks& walks, const std::string& path, int& directory,
                       uid_t* actAs = nullptr);

}  // namespace wall
