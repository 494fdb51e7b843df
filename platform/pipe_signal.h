// Holds SIGPIPE for a scope on this thread: a write to a peer that has gone then fails with
// EPIPE instead of ending the program, and the held signal is taken back before the scope ends.
#pragma once
#include <pthread.h>
#include <signal.h>

namespace tirel::platform {

class HeldPipeSignal {
 public:
  HeldPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~HeldPipeSignal() {
    timespec none{};
    while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldPipeSignal(const HeldPipeSignal&) = delete;
  HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;

 private:
  sigset_t pipe_, previous_;
};

}  // namespace tirel::platform
