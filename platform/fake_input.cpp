#include "platform/fake_input.h"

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

// A keysym the layout lacks goes on a spare code. Codes are reused oldest first and only when
// every one is taken: a client that reads its keymap late would see a code bound again too soon.
struct Binding {
  KeySym sym = NoSymbol;
  unsigned keycode = 0;
};

Keymap g_map;
std::vector<unsigned> g_spare;      // codes without keysyms when first read
std::vector<Binding> g_bindings;    // oldest first
bool g_exitHookSet = false;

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

void FindSpareCodes() {
  for (int code = g_map.first; code <= g_map.last; ++code)
    if (IsEmptyCode(code)) g_spare.push_back(static_cast<unsigned>(code));
}

void Bind(unsigned keycode, KeySym sym) {
  const X11Api* x = X11();
  std::vector<KeySym> row(static_cast<size_t>(g_map.perCode), NoSymbol);
  // Both levels: the key gives the same character with or without Shift.
  if (sym != NoSymbol) row[0] = row[1] = sym;
  x->ChangeKeyboardMapping(x->display, static_cast<int>(keycode), g_map.perCode, row.data(), 1);
  x->Sync(x->display, False);
  std::copy(row.begin(), row.end(), g_map.syms.begin() + (static_cast<int>(keycode) - g_map.first) * g_map.perCode);
}

// The user's keyboard is given back as it was.
void UnbindAll() {
  for (const Binding& b : g_bindings) Bind(b.keycode, NoSymbol);
  g_bindings.clear();
}

std::optional<KeyStroke> BindSpare(KeySym sym) {
  if (g_spare.empty()) return std::nullopt;
  unsigned keycode = 0;
  if (g_bindings.size() < g_spare.size()) {
    keycode = g_spare[g_bindings.size()];
  } else {
    keycode = g_bindings.front().keycode;
    g_bindings.erase(g_bindings.begin());
  }
  Bind(keycode, sym);
  g_bindings.push_back({sym, keycode});
  if (!g_exitHookSet) g_exitHookSet = std::atexit(UnbindAll) == 0;
  return KeyStroke{keycode, false};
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
  if (ok && g_spare.empty() && g_bindings.empty()) FindSpareCodes();
  return ok;
}

std::optional<KeyStroke> KeyForKeysym(uint32_t keysym) {
  if (!XTest() || g_map.syms.empty() || keysym == NoSymbol) return std::nullopt;
  for (int code = g_map.first; code <= g_map.last; ++code)
    for (int column = 0; column < 2; ++column)
      if (g_map.At(code, column) == keysym) return KeyStroke{static_cast<unsigned>(code), column == 1};
  return BindSpare(keysym);
}

void FakeKey(unsigned keycode, bool down) {
  const XTestApi* t = XTest();
  if (!t) return;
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
