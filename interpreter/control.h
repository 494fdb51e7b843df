// Blocks, loops, labels and calls.
#pragma once

namespace tirel {

constexpr int kMaxCallDepth = 20;

// Empties the call stack and forgets remembered block ends; done when a run starts.
void ControlRunStart();

}  // namespace tirel
