// A helper process: a child of this program that answers requests with a function of its own,
// one at a time, so that work a library can do only once at a time in one process (the
// gallery's drawing) runs on every core. Each host implements it in its own folder
// (host/linux/helper_process.cpp); a host without child processes answers in this process.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

/// Starts a helper that answers with `work`. Start every helper before this process starts a
/// thread of its own. Null, with the host's words in `why`, when it cannot be started.
std::unique_ptr<HelperProcess> startHelper(const HelperWork& work, std::string& why);

}  // namespace wall
