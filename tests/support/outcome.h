// How a piece of a program ended: it returned, or it stopped (the fatal stop, the break key).
// The one place in the tests that catches the two stops; every test that asks how something
// ended asks here.
#pragma once

#include <functional>
#include <optional>

#include "core/fatal_stop.h"
#include "exit_status.h"

namespace wall::test {

/// How a piece of a program ended.
enum class Ending { Returned, BreakStop, FatalStop };

/// The ending and, for a fatal stop, its error number.
struct Outcome {
  Ending ending = Ending::Returned;
  int errorNumber = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// The fatal stop that `body` ends in (its number, words and place), or nothing when it
/// returns. The break key passes through.
inline std::optional<FatalStop> fatalStopOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const FatalStop& stop) {
    return stop;
  }
  return std::nullopt;
}

/// The error number of the fatal stop that `body` ends in, or nothing when it returns.
inline std::optional<ErrorNumber> stopNumberOf(const std::function<void()>& body) {
  std::optional<FatalStop> stop = fatalStopOf(body);
  if (!stop) return std::nullopt;
  return stop->errorNumber;
}

/// Runs `body` and tells how it ended.
inline Outcome outcomeOf(const std::function<void()>& body) {
  try {
    if (std::optional<FatalStop> stop = fatalStopOf(body)) {
      return {Ending::FatalStop, numberOf(stop->errorNumber)};
    }
  } catch (const BreakStop&) {
    return {Ending::BreakStop, 0};
  }
  return {};
}

/// What `body` returned, or the error number of the fatal stop it ended in: the exit status
/// a program would end with.
inline int statusOf(const std::function<int()>& body) {
  int status = 0;
  std::optional<FatalStop> stop = fatalStopOf([&] { status = body(); });
  return stop ? numberOf(stop->errorNumber) : status;
}

}  // namespace wall::test
