// Blocks, loops, labels and calls.
#pragma once

namespace tirel {

constexpr int kMaxCallDepth = 20;

// Empties the call stack and forgets remembered block ends; done when a run starts.
void ControlRunStart();
// The line a false block SE on line `seLine` goes on after (its SENÃO or FIM SE); 0 when the
// scan passes the last line.
int FalseBlockEnd(int seLine);

}  // namespace tirel
