#include "platform/fake_input.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/x11_library.h"

namespace tirel::platform {
namespace {

// The core keyboard mapping as last read, our own bindings included.
struct Keymap {
  int first = 0, last = 0, perCode = 0;
  std::vector<KeySym> syms;
  KeySym At(int code, int column) const { return syms[static_cast<size_t>((code - first) * perCode + column)]; }
};

// A keysym the layout lacks goes on a spare code (one without keysyms) of the pool. Codes are
// reused oldest first, only when every one is taken, and only once the last key on them has had
// time to be read: a client looks a key up when it takes the event, which may be after we sent it.
struct Binding {
  KeySym sym = NoSymbol;
  unsigned keycode = 0;
  timespec lastPressed{};
};

Keymap g_map;
std::vector<unsigned> g_pool;
std::vector<Binding> g_bindings;  // oldest first
bool g_exitHookSet = false;
constexpr size_t kMostPooled = 64;

// Clients take new bindings from the notice the server sends them: keys wait a moment after.
constexpr long kSettleNanoseconds = 50'000'000;

void LetClientsSettle() {
  const timespec settle{0, kSettleNanoseconds};
  nanosleep(&settle, nullptr);
}

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// A client may look a key up some time after it came: a code is bound again only once the
// moment has passed since its last key.
void WaitAfterLastPress(const Binding& binding) {
  const timespec now = Now();
  const long long since = (now.tv_sec - binding.lastPressed.tv_sec) * 1'000'000'000LL +
                          (now.tv_nsec - binding.lastPressed.tv_nsec);
  if (since >= kSettleNanoseconds) return;
  const timespec rest{0, static_cast<long>(kSettleNanoseconds - since)};
  nanosleep(&rest, nullptr);
}

bool ReadKeymap() {
  const X11Api* x = X11();
  if (x->DisplayKeycodes(x->display, &g_map.first, &g_map.last) == 0) return false;
  const int count = g_map.last - g_map.first + 1;
  KeySym* syms = x->GetKeyboardMapping(x->display, static_cast<KeyCode>(g_map.first), count, &g_map.perCode);
  if (!syms) return false;
  g_map.syms.assign(syms, syms + static_cast<size_t>(count) * static_cast<size_t>(g_map.perCode));
  x->Free(syms);
  return g_map.perCode >= 2;
}

bool IsEmptyCode(int code) {
  for (int c = 0; c < g_map.perCode; ++c)
    if (g_map.At(code, c) != NoSymbol) return false;
  return true;
}

void FindPool() {
  for (int code = g_map.first; code <= g_map.last && g_pool.size() < kMostPooled; ++code)
    if (IsEmptyCode(code)) g_pool.push_back(static_cast<unsigned>(code));
}

// Both levels: the key gives the same character with or without Shift.
void Bind(unsigned keycode, KeySym sym) {
  const auto row = g_map.syms.begin() + (static_cast<int>(keycode) - g_map.first) * g_map.perCode;
  std::fill(row, row + g_map.perCode, NoSymbol);
  row[0] = row[1] = sym;
  std::vector<KeySym> sent(row, row + g_map.perCode);
  const X11Api* x = X11();
  x->ChangeKeyboardMapping(x->display, static_cast<int>(keycode), g_map.perCode, sent.data(), 1);
  x->Sync(x->display, False);
}

// The user's keyboard is given back as it was, once the last keys have been read.
void UnbindAll() {
  for (const Binding& b : g_bindings) {
    WaitAfterLastPress(b);
    Bind(b.keycode, NoSymbol);
  }
  g_bindings.clear();
}

std::optional<KeyStroke> BindInPool(KeySym sym) {
  if (g_pool.empty()) return std::nullopt;
  unsigned keycode = 0;
  if (g_bindings.size() < g_pool.size()) {
    keycode = g_pool[g_bindings.size()];
  } else {
    WaitAfterLastPress(g_bindings.front());
    keycode = g_bindings.front().keycode;
    g_bindings.erase(g_bindings.begin());
  }
  Bind(keycode, sym);
  g_bindings.push_back({sym, keycode, {}});
  if (!g_exitHookSet) g_exitHookSet = std::atexit(UnbindAll) == 0;
  return KeyStroke{keycode, false};
}

std::optional<KeyStroke> KeyInLayout(uint32_t keysym) {
  if (!XTest() || g_map.syms.empty() || keysym == NoSymbol) return std::nullopt;
  for (int code = g_map.first; code <= g_map.last; ++code)
    for (int column = 0; column < 2; ++column)
      if (g_map.At(code, column) == keysym) return KeyStroke{static_cast<unsigned>(code), column == 1};
  return std::nullopt;
}

}  // namespace

bool FakeInputStart() {
  static bool told = false;
  const bool ok = XTest() && ReadKeymap();
  if (!ok && !told) {
    told = true;
    std::fputs("tirel: sem \xC3\xA1rea de trabalho X com XTest: DIGITA, ACIONA e CLICA n\xC3\xA3o t\xC3\xAAm efeito\n",
               stderr);
  }
  if (ok && g_pool.empty()) FindPool();
  return ok;
}

std::optional<KeyStroke> KeyForKeysym(uint32_t keysym) {
  if (auto stroke = KeyInLayout(keysym)) return stroke;
  auto bound = BindInPool(keysym);
  if (bound) LetClientsSettle();
  return bound;
}

void PrepareKeysyms(const std::vector<uint32_t>& keysyms) {
  bool bound = false;
  for (uint32_t keysym : keysyms)
    if (!KeyInLayout(keysym)) bound = BindInPool(keysym).has_value() || bound;
  if (bound) LetClientsSettle();
}

void FakeKey(unsigned keycode, bool down) {
  const XTestApi* t = XTest();
  if (!t) return;
  for (Binding& b : g_bindings)
    if (b.keycode == keycode) b.lastPressed = Now();
  t->FakeKeyEvent(X11()->display, keycode, down, CurrentTime);
  X11()->Flush(X11()->display);
}

void FakeButton(unsigned button, bool down) {
  const XTestApi* t = XTest();
  if (!t) return;
  t->FakeButtonEvent(X11()->display, button, down, CurrentTime);
  X11()->Flush(X11()->display);
}

void FakeMotion(int screenX, int screenY) {
  const XTestApi* t = XTest();
  if (!t) return;
  t->FakeMotionEvent(X11()->display, -1, screenX, screenY, CurrentTime);
  X11()->Flush(X11()->display);
}

}  // namespace tirel::platform
