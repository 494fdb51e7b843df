#include "platform/end_signals.h"

#include <signal.h>

namespace tirel::platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
volatile sig_atomic_t g_requested = 0;
struct sigaction g_previous[NSIG] = {};

void OnEndSignal(int sig) {
  if (g_requested == 0) {
    g_requested = sig;
    return;
  }
  // Asked twice: the program may be stuck where it never looks, so the signal takes its course.
  sigaction(sig, &g_previous[sig], nullptr);
  raise(sig);
}

}  // namespace

void EndOnSignalsInstall() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kEndSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sa.sa_flags = SA_RESTART;  // a call under way finishes; the next turn ends the program
    sigemptyset(&sa.sa_mask);
    sigaction(sig, nullptr, &g_previous[sig]);
    if (g_previous[sig].sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int EndRequestedBySignal() { return g_requested; }

}  // namespace tirel::platform
