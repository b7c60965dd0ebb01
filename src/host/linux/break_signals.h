// The signals that act as the break key on the Linux host, for the break key and the terminal
// (which holds them back outside its wait for a key).
#pragma once

#include <vector>

namespace wall {

/// The signals that act as the break key unless they were ignored or handled at start.
std::vector<int> breakSignals();

}  // namespace wall
