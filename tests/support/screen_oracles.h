// Test oracles for a board after a run: what the rotator's line-by-line copy of a screen holds,
// and which names are the temporary files of a replacement left behind.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace wall::test {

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

/// True for the name of a temporary file made while a file is replaced: ".wall-" and six
/// letters or digits. An installed screen always ends in its extension, so a list may name
/// screens ".wall-..." freely.
inline bool isTemporaryName(std::string_view name) {
  if (name.size() != 12 || !name.starts_with(".wall-")) return false;
  return std::all_of(name.begin() + 6, name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

}  // namespace wall::test
