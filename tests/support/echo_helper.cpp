// A helper program for the tests of helper processes: answers "<REQUEST:PID>" to each request,
// and ends at once, answering nothing, on the request "die".
#include <unistd.h>

#include <string>
#include <string_view>

#include "host/helper_process.h"

int main() {
  return wall::serveHelperRequests([](std::string_view request) {
    if (request == "die") ::_exit(3);
    return "<" + std::string(request) + ":" + std::to_string(::getpid()) + ">";
  });
}
