// The files of the Linux host (host/file_host.h). One LinuxFileHost (linux_file_host.cpp, made by
// hostsOwnFiles) serves a program: what its runs share (the user database's answers, the
// directories whose leftovers were swept); a call of its own walks with fresh walks of the
// call's (walks.h), keeping nothing. The files of one run (RunFiles, made by keepForRun for the
// run's thread) keep each directory's names and the directories walked to as their members, and
// pass their walks to every walk, so what a run keeps ends with it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/file_host.h"
#include "host/linux/host_path.h"
#include "host/linux/walk_cache.h"
#include "host/linux/walks.h"

namespace wall {

/// The Linux host's files, shared by the runs of one program (hostsOwnFiles makes them).
class LinuxFileHost;

/// The files of one run of one thread (LinuxFileHost::keepForRun): each directory's names read
/// once for the case rule (kept current with the names the run creates, within `namesBudget`
/// bytes), and at most directoriesKeptForRun of the directories it writes in or reads from kept
/// open, each checked at every use to lead where a fresh walk would; the same answers as
/// looking afresh. Used by the thread that made it only, as its walks are that thread's.
class RunFiles final : public FileHost {
 public:
  /// The files of a run over `host`, the Linux host's own files (hostsOwnFiles, never another
  /// run's). A run that starts when no other lives sweeps every directory again, whatever was
  /// written outside a run before it (a process's files replaced with no run alive are swept
  /// once).
  explicit RunFiles(FileHost& host, std::size_t namesBudget = DirectoryCache::defaultBudgetBytes);
  ~RunFiles() override;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  /// Another run's files, over the same host (a gallery worker's).
  KeptForRun keepForRun() override;
  std::unique_ptr<BatchShare> batchShare(std::size_t wanted) override;
  std::string resolve(std::string_view stored, const DriveMap& drives) override;
  std::string resolveToOpen(std::string_view stored, const DriveMap& drives) override;
  std::unique_ptr<FileToRead> openToRead(const std::string& path, Failure& failure) override;
  bool isLink(const std::string& path) override;
  std::unique_ptr<FileToWrite> create(const std::string& path, Failure& failure) override;
  Failure checkAppend(const std::string& path, bool existing, ListEnd end) override;
  Failure commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                       const std::function<void()>& waiting) override;
  Failure commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                        const std::function<void()>& waiting) override;

  /// The run's walks, names and kept directories.
  Walks& walks() { return walks_; }
  const DirectoryCache& names() const { return names_; }
  const WalkCache& kept() const { return kept_; }

 private:
  LinuxFileHost& host_;
  DirectoryCache names_;
  WalkCache kept_;  // ends first: nothing of the walks outlives the names
  Walks walks_;
};

}  // namespace wall
