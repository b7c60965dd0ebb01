#include "core/text.h"

namespace wall {

Text cutText(std::string_view bytes) {
  return Text(bytes.substr(0, maxTextLength));
}

Text joinTexts(std::initializer_list<std::string_view> parts) {
  Text joined;
  for (std::string_view part : parts) {
    if (joined.size() >= maxTextLength) break;
    joined.append(part.substr(0, maxTextLength - joined.size()));
  }
  return joined;
}

Text upperCased(std::string_view text) {
  Text result(text);
  for (char& c : result) c = upperAscii(c);
  return result;
}

std::string lowerCasedAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowerAscii(c);
  return result;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace wall
