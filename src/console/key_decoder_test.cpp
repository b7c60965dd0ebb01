/*
 * Checks the key decoder by feeding it bytes and comparing the keys that come out, written as
 * readable text. Most tests are tables of transcripts, and each transcript is decoded twice, once
 * pulling keys after every byte and once pulling after the last, so the result may not depend on
 * when the caller pulls. Both ways end with one settle, standing for the caller's timeout. The
 * last tests drive a decoder by hand to look at its state between bytes, where needsMore, settle
 * and discard matter.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace wall {
namespace {

// A key written the way the transcripts read: printable ASCII as itself, "<xHH>" for a CP437
// character above 127, "<BS>", "<Enter>", "<Esc>" and "<^X>" for the other controls.
std::string describe(Key key) {
  // The longest formatted name, such as "<x7F>", takes five characters and the closing NUL; a code
  // is one byte, so %02X never gives more than two digits.
  char name[8];
  if (key.kind == Key::Kind::Character) {
    // 127 is left out on purpose: as a character it is the house sign and reads "<x7F>", which
    // keeps it apart from the Backspace key, "<BS>".
    if (key.code >= 32 && key.code < 127) return std::string(1, static_cast<char>(key.code));
    std::snprintf(name, sizeof name, "<x%02X>", key.code);
    return name;
  }
  if (key.code == 8) return "<BS>";
  if (key.code == 13) return "<Enter>";
  if (key.code == 27) return "<Esc>";
  // No transcript expects this text, so a control key with a code outside 0-31 fails the
  // comparison.
  if (key.code >= 32) return "<control out of range>";
  // Adding 64 gives the letter of the Ctrl key: 1 becomes "A", 0 becomes "@" and 28 becomes a
  // backslash.
  std::snprintf(name, sizeof name, "<^%c>", static_cast<char>(key.code + 64));
  return name;
}

// Empties the decoder's queue, oldest key first; a partial sequence stays in the decoder, since
// pull gives complete keys only.
std::string pullAll(KeyDecoder& decoder) {
  std::string keys;
  while (std::optional<Key> key = decoder.pull()) keys += describe(*key);
  return keys;
}

// The keys for `bytes`, pulled after every byte, and a settle at the end as the caller's
// timeout would give it.
std::string decodeByteByByte(std::string_view bytes, KeyEncoding encoding) {
  // A fresh decoder for each transcript, so no partial sequence or remembered CR carries over from
  // the one before.
  KeyDecoder decoder(encoding);
  std::string keys;
  for (char byte : bytes) {
    decoder.push(static_cast<std::uint8_t>(byte));
    keys += pullAll(decoder);
  }
  // Settle comes once, after the last byte. An Esc in the middle of a transcript is therefore
  // decided by the byte that follows it, and one at the end by this call.
  decoder.settle();
  return keys + pullAll(decoder);
}

// The same with every byte pushed before the first pull.
std::string decodeAtOnce(std::string_view bytes, KeyEncoding encoding) {
  KeyDecoder decoder(encoding);
  for (char byte : bytes) decoder.push(static_cast<std::uint8_t>(byte));
  // Pulled before settle as well, so the keys already complete are taken first and those that
  // settle adds come after them, in the same order as above.
  std::string keys = pullAll(decoder);
  decoder.settle();
  return keys + pullAll(decoder);
}

// The bytes are a string_view so that a transcript can hold a NUL: "\r\0"sv is two bytes, while
// the plain literal would end at the NUL. An empty `keys` means that the bytes must give no key at
// all.
struct Transcript {
  const char* what;
  std::string_view bytes;
  const char* keys;
};

using namespace std::string_view_literals;

// The two messages tell which way of pulling failed: a difference in just one of them points to
// the queue or the timing rather than to the byte rules.
void expectTranscripts(KeyEncoding encoding, std::initializer_list<Transcript> transcripts) {
  for (const Transcript& t : transcripts) {
    EXPECT_EQ(t.keys, decodeByteByByte(t.bytes, encoding)) << t.what << ", pulled byte by byte";
    EXPECT_EQ(t.keys, decodeAtOnce(t.bytes, encoding)) << t.what << ", pulled at the end";
  }
}

// Ctrl-C comes out as an ordinary control key, code 3; the decoder itself knows nothing of breaks.
// The lone NUL counts as a key because no CR stands before it.
TEST(KeyDecoder, PlainKeys) {
  expectTranscripts(KeyEncoding::Utf8,
                    {
                        {"printable ASCII", "aZ~ 0!", "aZ~ 0!"},
                        {"DEL is Backspace", "a\x7f", "a<BS>"},
                        {"Ctrl-H is Backspace", "\b", "<BS>"},
                        {"Ctrl-A, Ctrl-D, Ctrl-F, Ctrl-S", "\x01\x04\x06\x13", "<^A><^D><^F><^S>"},
                        {"Ctrl-Z, Ctrl-C, Tab, Ctrl-\\", "\x1a\x03\t\x1c", "<^Z><^C><^I><^\\>"},
                        {"a lone NUL", "\0"sv, "<^@>"},
                    });
}

// A CR gives Enter at once and marks the next byte, which is swallowed if it is LF or NUL. The
// mark lasts for one byte: in CR NUL NUL the first NUL is dropped and the second becomes "<^@>".
// An LF sets no mark, so LF CR is two presses.
TEST(KeyDecoder, LineEnds) {
  expectTranscripts(
      KeyEncoding::Utf8,
      {
          {"CR", "\r", "<Enter>"},
          {"LF", "\n", "<Enter>"},
          {"CR LF is one press", "\r\n", "<Enter>"},
          {"CR NUL is one press", "\r\0"sv, "<Enter>"},
          {"two CRs", "\r\r", "<Enter><Enter>"},
          {"two LFs", "\n\n", "<Enter><Enter>"},
          {"LF CR", "\n\r", "<Enter><Enter>"},
          {"only the byte right after a CR belongs to it", "\r\n\n", "<Enter><Enter>"},
          {"CR NUL NUL", "\r\0\0"sv, "<Enter><^@>"},
          {"CR LF pairs in a row", "a\r\nb\r\n", "a<Enter>b<Enter>"},
          {"a character after a CR", "\rx\n", "<Enter>x<Enter>"},
      });
}

// A sequence runs until a byte in 0x40-0x7E. In 27 [ 1 5 ~ the digits are below that range and "~"
// (0x7E) ends it. Two cases need rules of their own: rxvt's "$" is 0x24, below the range, yet ends
// a CSI sequence, and in 27 [ [ A the second "[" would count as a final byte and let the "A"
// through as a key. The letters placed after sequences show where each one ended.
TEST(KeyDecoder, EscapeSequencesGiveNothing) {
  expectTranscripts(KeyEncoding::Utf8,
                    {
                        {"lone Esc, settled", "\x1b", "<Esc>"},
                        {"Esc between characters", "a\x1b", "a<Esc>"},
                        {"two Esc", "\x1b\x1b", "<Esc><Esc>"},
                        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", ""},
                        {"cursor keys in application mode", "\x1bOA\x1bOD", ""},
                        {"Home and End", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", ""},
                        {"Insert, Delete, Page Up, Page Down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", ""},
                        {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", ""},
                        {"F5 and F12", "\x1b[15~\x1b[24~", ""},
                        {"Ctrl-Right", "\x1b[1;5C", ""},
                        {"Shift-F1 of xterm and of old xterm", "\x1b[1;2P\x1bO2P", ""},
                        {"Linux console F1", "\x1b[[A\x1b[[E", ""},
                        {"rxvt Shift-Insert and Ctrl-F1", "\x1b[2$a\x1b[11^b", "ab"},
                        {"keys between characters", "a\x1b[Ab\x1b[[Bc\x1bOPd", "abcd"},
                        {"a key right after an Esc", "\x1b\x1b[A\x1b\x1bOPx", "<Esc><Esc>x"},
                        {"a control byte ends a sequence and counts", "\x1b[1\r", "<Enter>"},
                        {"an Esc ends a sequence and starts anew", "\x1b[1\x1b", "<Esc>"},
                        {"a high byte ends a sequence", "\x1b[\xc3\xa9", "<x82>"},
                        {"unfinished sequences are dropped by settle", "\x1b[1;", ""},
                        {"unfinished SS3 is dropped by settle", "\x1bO", ""},
                    });
}

// A slow link delivers the Esc and the keys typed after it in one burst: each is a key.
TEST(KeyDecoder, EscFollowedAtOnceByAKeyIsEscAndThatKey) {
  // "[" and "O" are the exceptions, since they open sequences: the "O" at the end of the letters
  // case starts an SS3 sequence that settle drops, so the result is "<Esc>xy". Some literals are
  // split because a hex escape takes in every hex digit after it: "\x1b" followed directly by "12"
  // would be read as one number.
  expectTranscripts(
      KeyEncoding::Utf8,
      {
          {"the name retyped", "Pat\x1bRusty Modem BBS", "Pat<Esc>Rusty Modem BBS"},
          {"letters", "\x1bxy\x1bO", "<Esc>xy"},
          {"digits",
           "\x1b"
           "12\x1b"
           "0",
           "<Esc>12<Esc>0"},
          {"a blank and punctuation", "\x1b \x1b-\x1b~", "<Esc> <Esc>-<Esc>~"},
          {"Enter, CR LF as one press", "\x1b\r\na\x1b\n", "<Esc><Enter>a<Esc><Enter>"},
          {"Backspace and Ctrl keys", "\x1b\x7f\x1b\b\x1b\x01\x1b\x04",
           "<Esc><BS><Esc><BS><Esc><^A><Esc><^D>"},
          {"a UTF-8 character", "\x1b\xc3\xa9z", "<Esc><x82>z"},
          {"the house sign", "\x1b\xe2\x8c\x82", "<Esc><x7F>"},
          {"a cursor key still gives nothing", "\x1b[Ax\x1bOBy", "xy"},
          {"Esc, then a cursor key",
           "\x1b\x1b[D"
           "a",
           "<Esc>a"},
      });
  // On such a terminal 0x82 is a whole character, so it follows the Esc without waiting for a
  // second byte.
  expectTranscripts(KeyEncoding::Cp437, {
                                            {"a high byte",
                                             "\x1b\x82"
                                             "a",
                                             "<Esc><x82>a"},
                                            {"a letter", "\x1bR", "<Esc>R"},
                                        });
}

// For C3 A9 the lead byte gives 3 and the next adds six bits: 3 * 64 + 0x29 = 0xE9, e acute, which
// is 0x82 in code page 437. E2 8C 82 gives U+2302 in the same way, the one character stored as
// 127.
TEST(KeyDecoder, Utf8CharactersOfCodePage437) {
  expectTranscripts(KeyEncoding::Utf8,
                    {
                        {"e acute", "\xc3\xa9", "<x82>"},
                        {"C cedilla and u diaeresis", "\xc3\x87\xc3\xbc", "<x80><x81>"},
                        {"double-line box corner", "\xe2\x95\x94", "<xC9>"},
                        {"peseta sign", "\xe2\x82\xa7", "<x9E>"},
                        {"no-break space", "\xc2\xa0", "<xFF>"},
                        {"full block and black square", "\xe2\x96\x88\xe2\x96\xa0", "<xDB><xFE>"},
                        {"sharp s", "\xc3\x9f", "<xE1>"},
                        {"characters around ASCII",
                         "a\xc3\xa9"
                         "b",
                         "a<x82>b"},
                        {"the house sign is character 127",
                         "\xe2\x8c\x82"
                         "a\x7f",
                         "<x7F>a<BS>"},
                    });
}

// These are well-formed, but their characters have no code of 127 or above in code page 437. The
// whole sequence is still consumed, so none of its bytes turns up as a key between "a" and "b".
TEST(KeyDecoder, Utf8CharactersOutsideTheKeys) {
  expectTranscripts(KeyEncoding::Utf8, {
                                           {"euro sign", "\xe2\x82\xac", ""},
                                           {"emoji", "\xf0\x9f\x98\x80", ""},
                                           {"smiley, the picture of 1", "\xe2\x98\xba", ""},
                                           {"section sign, the picture of 21", "\xc2\xa7", ""},
                                           {"C1 control", "\xc2\x9b", ""},
                                           {"ignored between characters",
                                            "a\xe2\x82\xac"
                                            "b",
                                            "ab"},
                                       });
}

// Overlong forms must be refused by their length: E0 83 A9 also works out to 0xE9 and would pass
// for e acute, but three bytes are valid only from 0x800 up. ED A0 80 gives 0xD800 and F4 90 80 80
// gives 0x110000, which have no entry in the table. A byte that breaks a sequence is read again
// from the start, so the "x" after E2 95 is kept.
TEST(KeyDecoder, MalformedUtf8IsDropped) {
  expectTranscripts(KeyEncoding::Utf8,
                    {
                        {"stray continuation bytes",
                         "\x80\xbf"
                         "a",
                         "a"},
                        {"lead byte then ASCII",
                         "\xc3"
                         "a",
                         "a"},
                        {"cut three-byte sequence then ASCII",
                         "\xe2\x95"
                         "x",
                         "x"},
                        {"lead byte then a new character", "\xc3\xc3\xa9", "<x82>"},
                        {"lead byte then Enter", "\xe2\r", "<Enter>"},
                        {"lone lead byte, settled", "\xc3", ""},
                        {"overlong two-byte", "\xc0\xaf\xc1\xbf", ""},
                        {"overlong three-byte", "\xe0\x80\xaf", ""},
                        {"overlong e acute", "\xe0\x83\xa9\xf0\x80\x83\xa9", ""},
                        {"overlong four-byte", "\xf0\x80\x80\xaf", ""},
                        {"surrogate", "\xed\xa0\x80", ""},
                        {"beyond U+10FFFF", "\xf4\x90\x80\x80", ""},
                        {"bytes that never start a character",
                         "\xf5\xfe\xff"
                         "b",
                         "b"},
                    });
}

// The bytes C3 A9, one character in UTF-8, are two here. 127 is tested before the encoding
// matters, so it stays Backspace on both kinds of terminal.
TEST(KeyDecoder, Cp437TerminalBytes) {
  expectTranscripts(KeyEncoding::Cp437,
                    {
                        {"high bytes are characters", "\x80\x82\xc9\xff", "<x80><x82><xC9><xFF>"},
                        {"UTF-8 bytes are read one by one", "\xc3\xa9", "<xC3><xA9>"},
                        {"DEL is still Backspace", "\x7f", "<BS>"},
                        {"sequences are still ignored",
                         "\x1b[A\x1bOP"
                         "a",
                         "a"},
                        {"lone Esc", "\x1b", "<Esc>"},
                    });
}

// The console waits for a limited time while needsMore is true and without limit otherwise, so a
// wrong answer would either cut a sequence short or leave a lone Esc hanging.
TEST(KeyDecoder, NeedsMoreWhilePartial) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.needsMore());
  decoder.push(27);
  EXPECT_TRUE(decoder.needsMore());
  EXPECT_EQ(std::nullopt, decoder.pull());
  decoder.push('[');
  // A digit is a parameter, not a final byte, so the sequence stays open until the "~".
  decoder.push('1');
  EXPECT_TRUE(decoder.needsMore());
  decoder.push('~');
  EXPECT_FALSE(decoder.needsMore());
  EXPECT_EQ(std::nullopt, decoder.pull());

  decoder.push(0xE2);
  decoder.push(0x95);
  EXPECT_TRUE(decoder.needsMore());
  EXPECT_EQ(std::nullopt, decoder.pull());
  decoder.push(0x94);
  EXPECT_FALSE(decoder.needsMore());
  EXPECT_EQ((Key{Key::Kind::Character, 0xC9}), decoder.pull());

  decoder.push('\r');
  // The CR is remembered so that a following LF can be dropped, but that must not count as
  // partial: Enter is given without waiting for another byte.
  EXPECT_FALSE(decoder.needsMore()) << "a CR is a whole key";
  EXPECT_EQ((Key{Key::Kind::Control, 13}), decoder.pull());
}

TEST(KeyDecoder, LoneEscWaitsForSettle) {
  KeyDecoder decoder;
  decoder.push(27);
  EXPECT_EQ(std::nullopt, decoder.pull());
  // Until now the 27 could still have been the start of a cursor key; settle decides that it was
  // the Esc key.
  decoder.settle();
  EXPECT_FALSE(decoder.needsMore());
  EXPECT_EQ((Key{Key::Kind::Control, 27}), decoder.pull());
  EXPECT_EQ(std::nullopt, decoder.pull());
  decoder.settle();
  EXPECT_EQ(std::nullopt, decoder.pull()) << "settle with nothing waiting gives nothing";
}

TEST(KeyDecoder, LineFeedAfterSettleIsItsOwnEnter) {
  KeyDecoder decoder;
  decoder.push('\r');
  // Settle forgets the CR. Without this call the LF would belong to it and there would be one
  // Enter, as in the CR LF transcript.
  decoder.settle();
  decoder.push('\n');
  EXPECT_EQ("<Enter><Enter>", pullAll(decoder));
}

TEST(KeyDecoder, DiscardDropsKeysAndPartials) {
  KeyDecoder decoder;
  // The sv suffix keeps the literal's closing NUL out of the loop, so exactly three keys are
  // queued.
  for (char byte : "ab\r"sv) decoder.push(static_cast<std::uint8_t>(byte));
  // Now complete keys and a half-read Esc wait together, and discard has to drop both.
  decoder.push(27);
  decoder.discard();
  EXPECT_FALSE(decoder.needsMore());
  EXPECT_EQ("", pullAll(decoder));
  // If discard left the Esc state standing, this settle would turn it into a key.
  decoder.settle();
  EXPECT_EQ("", pullAll(decoder)) << "the discarded Esc does not come back";
  decoder.push('\n');
  EXPECT_EQ("<Enter>", pullAll(decoder)) << "the discarded CR keeps no LF";
}

}  // namespace
}  // namespace wall
