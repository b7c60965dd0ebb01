// The helpers of a Windows host answer in this process, one request at a time (the gallery,
// their one user, is not built for Windows).
#include "host/helper_process.h"

#include <mutex>

namespace wall {
namespace {

class InProcessHelper final : public HelperProcess {
 public:
  explicit InProcessHelper(HelperWork work) : work_(std::move(work)) {}

  std::optional<std::string> ask(std::string_view request, std::string&) override {
    static std::mutex one;
    std::lock_guard<std::mutex> lock(one);
    return work_(request);
  }

 private:
  HelperWork work_;
};

}  // namespace

std::unique_ptr<HelperProcess> startHelper(const HelperWork& work, std::string&) {
  return std::make_unique<InProcessHelper>(work);
}

}  // namespace wall
