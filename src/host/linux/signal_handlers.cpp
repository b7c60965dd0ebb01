// The one state a signal handler can reach (signal_handlers.h). tests/layers/count_statics.sh lets
// this variable alone stand among the mutable statics of the program, by its name.
#include "host/linux/signal_handlers.h"

namespace wall {

SignalHandlerState signalHandlers;

}  // namespace wall
