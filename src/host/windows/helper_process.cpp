// Helper programs are not run on a Windows host (the gallery, their one user, is not built for
// Windows): a helper cannot be started there.
#include "host/helper_process.h"

namespace wall {

std::unique_ptr<HelperProcess> startHelperProgram(const std::string&, Failure& failure) {
  failure.number = ErrorNumber::GeneralFailure;
  failure.operation = "start";
  failure.reason = "helper programs are not run on this host";
  return nullptr;
}

int serveHelperRequests(const HelperWork&) {
  return 1;
}

}  // namespace wall
