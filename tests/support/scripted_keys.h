// A console typed at from a script, for tests of the configurator's questions: the keys are
// served one byte at a time, and the screen is kept each time a new typed line begins, so a
// test can see every prompt as it stood when its answer was asked for.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "outcome.h"

namespace wall::test {

/// Keys typed from a script. Once it is used up the terminal counts as gone, which the console
/// takes as the break key.
class ScriptedKeys {
 public:
  explicit ScriptedKeys(std::string keys) : keys_(std::move(keys)) {}
  ScriptedKeys(const ScriptedKeys&) = delete;
  ScriptedKeys& operator=(const ScriptedKeys&) = delete;

  /// The console's input from this script.
  ConsoleIo io() {
    return ConsoleIo{{}, [this](int) { return next(); }};
  }
  /// Keeps the screen of `console` at the start of every typed line.
  void watch(const Console& console) { watched_ = &console; }
  /// Runs `check` at the start of every typed line, before its first key is read.
  void atEachLineStart(std::function<void()> check) { atLineStart_ = std::move(check); }

  /// The keys not yet read.
  std::size_t left() const { return keys_.size() - next_; }
  /// The screen as it stood each time a typed line began (the break at the end included).
  const std::vector<Screen>& lineStarts() const { return lineStarts_; }

 private:
  int next() {
    const bool lineStart = next_ == 0 || keys_[next_ - 1] == '\r';
    if (lineStart && watched_) lineStarts_.push_back(watched_->screen());
    if (lineStart && atLineStart_) atLineStart_();
    if (next_ >= keys_.size()) return -2;
    return static_cast<unsigned char>(keys_[next_++]);
  }

  std::string keys_;
  std::size_t next_ = 0;
  const Console* watched_ = nullptr;
  std::function<void()> atLineStart_;
  std::vector<Screen> lineStarts_;
};

/// A console typed at from `keys`, with light blue in force as the menu leaves it.
struct ScriptedSession {
  explicit ScriptedSession(std::string script, int color = 9)
      : keys(std::move(script)), console(keys.io()) {
    keys.watch(console);
    console.setColor(color);
  }
  ScriptedKeys keys;
  Console console;
};

/// The text of `length` cells of `row` from `column`.
inline std::string cellsAt(const Screen& screen, int column, int row, int length) {
  return screen.rowText(row).substr(static_cast<std::size_t>(column - 1),
                                    static_cast<std::size_t>(length));
}

/// Fills rows `firstRow` to `lastRow` with `fill` in `color`, as something left on the screen.
inline void fillRows(Console& console, int firstRow, int lastRow, char fill, int color) {
  console.setColor(color);
  for (int row = firstRow; row <= lastRow; ++row) {
    console.goTo(1, row);
    console.write(std::string(79, fill));  // column 80 would wrap the cursor onto the next row
  }
}

/// Drops root in a child, since root ignores permission bits.

}  // namespace wall::test
