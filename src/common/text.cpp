/*
 * Cuts, joins and upper-cases Texts; cutting and joining keep the first `maxTextLength` bytes.
 */
#include "text.h"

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
  for (char& c : result) {
    // Letters outside a to z, such as code page 437's accented ones, stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace wall
