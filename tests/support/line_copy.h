// What the rotator's line-by-line copy of a screen holds, as a test oracle.
#pragma once

#include <string>
#include <string_view>

namespace wall::testing {

/// What a line-by-line copy of `bytes` holds: every line up to the first end-of-file mark, each
/// ended with CR LF.
inline std::string lineCopyOf(std::string_view bytes) {
  std::size_t mark = bytes.find('\x1a');
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::string copy;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t cr = bytes.find('\r', start);
    if (cr == std::string_view::npos) cr = bytes.size();
    copy.append(bytes.substr(start, cr - start));
    copy += "\r\n";
    start = cr + 1;
    if (cr < bytes.size() && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return copy;
}

}  // namespace wall::testing
