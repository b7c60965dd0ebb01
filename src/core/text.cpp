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

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::string escapedByte(unsigned char byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
}

std::string escapedToAscii(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown.push_back(c);
    } else {
      shown += escapedByte(byte);
    }
  }
  return shown;
}

}  // namespace wall
