// A directory that a program fills with files of its own (the gallery's page and pictures),
// written safely wherever it is: the directory is opened once and every file is made relative
// to it, so that nothing swapped in on the way (another user's link where a directory was) can
// lead a write out of it. Each file is written whole under a temporary name and renamed over its
// name, so that a reader sees the old file or the new one; a symbolic link inside the directory
// is never followed or replaced. Each host implements it in its own folder
// (host/linux/output_directory.cpp). Each step that fails says why in a Failure
// (core/failure.h): the host's error number and words, or a name refused (a link, or another
// user's link on the way).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace wall {

/// A file being written under its temporary name.
class OutputFile {
 public:
  /// Unfinished: the temporary file is removed and the name keeps what it had.
  virtual ~OutputFile() = default;
  /// Writes `bytes`; false, with `error`, when the file did not take them all.
  virtual bool write(std::string_view bytes, Failure& error) = 0;
  /// Closes the file and renames it over its name; false, with `error`, when that failed (the
  /// temporary file is removed and the name keeps what it had).
  virtual bool commit(Failure& error) = 0;
};

/// A directory open to be written into.
class OutputDirectory {
 public:
  virtual ~OutputDirectory() = default;
  /// The directory `name` in this one, made (mode 0755 less the umask) when missing; null, with
  /// `error`, when it cannot be made or opened, or is a symbolic link (Link).
  virtual std::unique_ptr<OutputDirectory> subdirectory(const std::string& name,
                                                        Failure& error) = 0;
  /// Whether `name` in this directory is a symbolic link.
  virtual bool isLink(const std::string& name) = 0;
  /// Up to `size` bytes from the start of the file `name` in this directory, never through a
  /// link (Link): none at all, with no error, when there is no such name; no bytes when the
  /// name is no regular file or cannot be read once open.
  virtual std::optional<std::string> readHead(const std::string& name, std::size_t size,
                                              Failure& error) = 0;
  /// Gives each name in this directory ("." and ".." left out) to `take`, one at a time;
  /// false, with `error`, when the directory cannot be read.
  virtual bool forEachName(const std::function<void(const std::string&)>& take, Failure& error) = 0;
  /// Gives each name in this directory to `take` with whether it is a symbolic link, as
  /// `forEachName` and `isLink` would find them; false, with `error`, when the directory cannot
  /// be read.
  virtual bool forEachNameAndLink(const std::function<void(const std::string&, bool link)>& take,
                                  Failure& error) {
    return forEachName([&](const std::string& name) { take(name, isLink(name)); }, error);
  }
  /// Removes the entry `name` (a file, or a link itself, never what it leads to); a name that
  /// is not there is no failure; false, with `error`, when it cannot be removed.
  virtual bool remove(const std::string& name, Failure& error) = 0;
  /// Starts the file `name` in this directory, written as `temporaryName` (whatever had that
  /// name is removed first, never opened) until `commit`; null, with `error`, when the
  /// temporary file cannot be made.
  virtual std::unique_ptr<OutputFile> create(const std::string& name,
                                             const std::string& temporaryName, Failure& error) = 0;
};

/// Opens the directory `path` to write into, making it and every directory missing on its way
/// (mode 0755 less the umask). A symbolic link on the way is followed only when it belongs to
/// this user or root (OthersLink otherwise); null, with `error`, when it cannot be opened.
std::unique_ptr<OutputDirectory> openOutputDirectory(const std::string& path, Failure& error);

}  // namespace wall
