#include "host/linux/root_trust.h"

#include <string>

#include "host/linux/acting_as.h"
#include "host/linux/mode_words.h"

namespace wall {

bool othersMayWrite(const struct stat& directory) {
  return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why the entry `entry` (status `info`) in `directory` (walked as `where`, "" for the current
// directory) is not used, and what ends it.
std::string distrustWords(UserDatabase& users, Distrust distrust, const std::string& where,
                          const std::string& entry, const struct stat& directory,
                          const struct stat& info) {
  const std::string place = where.empty() ? "the current directory" : where;
  const std::string chmod = "chmod go-w " + (where.empty() ? std::string(".") : where);
  const std::string shared =
      place + ", which others may add to (" + modeWords(directory.st_mode) + "); run as root, ";
  switch (distrust) {
    case Distrust::SharedDirectory:
      return place + " may be written by " + otherWriters(directory.st_mode) + " (" +
             modeWords(directory.st_mode) +
             "); run as root, only what root alone may change is used: " + chmod;
    case Distrust::StrangersEntry:
      return entry + " belongs to " + users.words(info.st_uid) + " in " + shared +
             "only root's own entries count there: remove it, or " + chmod;
    case Distrust::SharedName:
      return entry + " has " + std::to_string(info.st_nlink) + " names, in " + shared +
             "a file of root's with other names there may be another user's link to it: remove "
             "it, or " +
             chmod;
    case Distrust::LinkWithNames:
      return entry + " is a symbolic link with " + std::to_string(info.st_nlink) +
             " names; a link is followed only with one name, since another user may have made "
             "the others: make it again (ln -sfn)";
    case Distrust::OthersLink:
    case Distrust::None:
      break;
  }
  return "";
}

RootVerdict judgeAsRoot(const struct stat& directory, const struct stat& entry) {
  // A directory of another user's is that user's to change: the path goes on as that user.
  if (directory.st_uid != 0) return {Distrust::None, directory.st_uid};
  if (othersMayWrite(directory)) {
    // Without the sticky bit, anybody who may write it could rename or replace any entry.
    if ((directory.st_mode & S_ISVTX) == 0) return {Distrust::SharedDirectory, 0};
    if (entry.st_uid != 0) return {Distrust::StrangersEntry, 0};
    // A directory has one name; a file of several may be a stranger's link to root's file.
    if (!S_ISDIR(entry.st_mode) && entry.st_nlink > 1) return {Distrust::SharedName, 0};
  }
  if (S_ISLNK(entry.st_mode)) {
    if (entry.st_uid != 0) return {Distrust::OthersLink, 0};
    if (entry.st_nlink > 1) return {Distrust::LinkWithNames, 0};
    return {};
  }
  if (S_ISDIR(entry.st_mode) && entry.st_uid != 0) return {Distrust::None, entry.st_uid};
  return {};
}

bool linkMayBeFollowedBy(uid_t user, const struct stat& link) {
  return (link.st_uid == user || link.st_uid == 0) && link.st_nlink == 1;
}

}  // namespace wall
