// A helper process: a program of this package, run as a child, that answers requests one at a
// time, so that work a library can do only once at a time in one process (the gallery's
// drawing) runs on every core, and so that the asking program maps none of that library. Each
// host implements it in its own folder (host/linux/helper_process.cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace wall {

/// What a helper does with one request: the answer's bytes.
using HelperWork = std::function<std::string(std::string_view request)>;

/// One helper process, asked by one thread at a time.
class HelperProcess {
 public:
  /// Ends the helper: it sees the end of its requests and exits.
  virtual ~HelperProcess() = default;
  /// The helper's answer to `request`; nothing, with the host's words in `why`, when the
  /// helper is gone (it was killed, or cannot be written to).
  virtual std::optional<std::string> ask(std::string_view request, std::string& why) = 0;
};

/// Starts the helper program at `program`, which answers with `serveHelperRequests`; any
/// thread may start one at any time. Null, with the host's `failure`, when it cannot be
/// started.
std::unique_ptr<HelperProcess> startHelperProgram(const std::string& program, Failure& failure);

/// A helper program's whole work: answers each request of the program that started it with
/// `work`, in turn, until the requests end; gives the exit status.
int serveHelperRequests(const HelperWork& work);

}  // namespace wall
