#include "platform/braille_display.h"

#include <brlapi.h>
#include <dlfcn.h>
#include <poll.h>

#include <optional>

#include "platform/pipe_signal.h"

namespace tirel::platform {
namespace {

// libbrlapi is opened at run time: a machine without brltty's client library still runs, with
// no display. Its header gives the types; only these calls are used.
struct BrlApi {
  bool tried = false;
  bool loaded = false;
  decltype(&brlapi_openConnection) openConnection = nullptr;
  decltype(&brlapi_closeConnection) closeConnection = nullptr;
  decltype(&brlapi_getDisplaySize) getDisplaySize = nullptr;
  decltype(&brlapi_enterTtyMode) enterTtyMode = nullptr;
  decltype(&brlapi_enterTtyModeWithPath) enterTtyModeWithPath = nullptr;
  decltype(&brlapi_leaveTtyMode) leaveTtyMode = nullptr;
  decltype(&brlapi_writeDots) writeDots = nullptr;
  decltype(&brlapi_readKey) readKey = nullptr;
  decltype(&brlapi_setExceptionHandler) setExceptionHandler = nullptr;
};

struct Display {
  bool open = false;
  bool lost = false;  // set by the exception handler: brltty refused a request or went away
  int descriptor = -1;
  int cells = 0;
};

BrlApi api;
Display d;

template <typename F>
bool Load(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool LoadLibrary() {
  if (api.tried) return api.loaded;
  api.tried = true;
  void* lib = dlopen("libbrlapi.so.0.8", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  api.loaded = Load(lib, "brlapi_openConnection", api.openConnection) &&
               Load(lib, "brlapi_closeConnection", api.closeConnection) &&
               Load(lib, "brlapi_getDisplaySize", api.getDisplaySize) &&
               Load(lib, "brlapi_enterTtyMode", api.enterTtyMode) &&
               Load(lib, "brlapi_enterTtyModeWithPath", api.enterTtyModeWithPath) &&
               Load(lib, "brlapi_leaveTtyMode", api.leaveTtyMode) && Load(lib, "brlapi_writeDots", api.writeDots) &&
               Load(lib, "brlapi_readKey", api.readKey) &&
               Load(lib, "brlapi_setExceptionHandler", api.setExceptionHandler);
  return api.loaded;
}

// The library's own handler prints and ends the program; a display that fails only ends the
// mirror.
void MarkLost(int, brlapi_packetType_t, const void*, size_t) { d.lost = true; }

// Our terminal for a console; for a window, the window itself in the tree brltty's screen
// reader keeps (under WINDOWPATH, which the library prepends). A terminal the library cannot
// place (a pseudo-terminal without WINDOWID or CONTROLVT, no terminal at all) takes the root of
// the tree, as a screen reader does: the display is ours while no other client claims it.
bool TakeDisplay(uint64_t windowId) {
  if (windowId != 0) {
    const int path[] = {static_cast<int>(windowId)};
    return api.enterTtyModeWithPath(path, 1, nullptr) >= 0;
  }
  return api.enterTtyMode(BRLAPI_TTY_DEFAULT, nullptr) >= 0 || api.enterTtyModeWithPath(nullptr, 0, nullptr) >= 0;
}

// Commands of brltty's own (driver-independent) key set; routing has its cell as argument.
constexpr struct {
  unsigned command;
  BrailleDisplayKey::Kind kind;
} kCommands[] = {
    {BRLAPI_KEY_CMD_LNUP, BrailleDisplayKey::Kind::LineUp},
    {BRLAPI_KEY_CMD_LNDN, BrailleDisplayKey::Kind::LineDown},
    {BRLAPI_KEY_CMD_TOP, BrailleDisplayKey::Kind::Top},
    {BRLAPI_KEY_CMD_TOP_LEFT, BrailleDisplayKey::Kind::Top},
    {BRLAPI_KEY_CMD_BOT, BrailleDisplayKey::Kind::Bottom},
    {BRLAPI_KEY_CMD_BOT_LEFT, BrailleDisplayKey::Kind::Bottom},
};

// Keys of a keyboard brltty reads, as the console's characters.
constexpr struct {
  unsigned keysym;
  uint8_t ch;
} kKeysyms[] = {
    {BRLAPI_KEY_SYM_BACKSPACE, 8}, {BRLAPI_KEY_SYM_TAB, 9}, {BRLAPI_KEY_SYM_LINEFEED, 13}, {BRLAPI_KEY_SYM_ESCAPE, 27},
};

std::optional<BrailleDisplayKey> FromCommand(brlapi_keyCode_t code) {
  using Kind = BrailleDisplayKey::Kind;
  const auto block = code & BRLAPI_KEY_CMD_BLK_MASK;
  const auto argument = static_cast<unsigned>(code & BRLAPI_KEY_CMD_ARG_MASK);
  if (block == BRLAPI_KEY_CMD_PASSDOTS) {
    BrailleDisplayKey key{Kind::Dots};
    key.dots = static_cast<uint8_t>(argument & 0xFF);
    key.space = (argument & BRLAPI_DOTC) != 0;
    return key;
  }
  if (block == BRLAPI_KEY_CMD_ROUTE) {
    BrailleDisplayKey key{Kind::Route};
    key.cell = static_cast<int>(argument);
    return key;
  }
  for (const auto& c : kCommands)
    if ((code & BRLAPI_KEY_CODE_MASK) == c.command) return BrailleDisplayKey{c.kind};
  return std::nullopt;
}

std::optional<BrailleDisplayKey> FromKeysym(brlapi_keyCode_t code) {
  const unsigned sym = static_cast<unsigned>(code & BRLAPI_KEY_CODE_MASK);
  BrailleDisplayKey key{BrailleDisplayKey::Kind::Character};
  for (const auto& k : kKeysyms)
    if (sym == k.keysym) key.ch = k.ch;
  // Latin-1 keysyms and Unicode ones up to U+00FF are the console's own characters.
  if (sym >= 0x20 && sym <= 0xFF) key.ch = static_cast<uint8_t>(sym);
  if ((sym & BRLAPI_KEY_SYM_UNICODE) && (sym & 0xFFFFFF) >= 0xA0 && (sym & 0xFFFFFF) <= 0xFF)
    key.ch = static_cast<uint8_t>(sym & 0xFF);
  if (key.ch == 0) return std::nullopt;
  return key;
}


}  // namespace

std::optional<BrailleDisplayKey> BrailleDisplayKeyFromCode(uint64_t code) {
  if ((code & BRLAPI_KEY_TYPE_MASK) == BRLAPI_KEY_TYPE_CMD) return FromCommand(code);
  return FromKeysym(code);
}

bool BrailleDisplayOpen(uint64_t windowId) {
  if (d.open) return true;
  if (!LoadLibrary()) return false;
  HeldPipeSignal held;
  api.setExceptionHandler(MarkLost);
  d.lost = false;
  d.descriptor = api.openConnection(nullptr, nullptr);
  if (d.descriptor < 0) return false;
  unsigned width = 0, height = 0;
  if (api.getDisplaySize(&width, &height) < 0 || width == 0 || !TakeDisplay(windowId) || d.lost) {
    api.closeConnection();
    d.descriptor = -1;
    return false;
  }
  d.cells = static_cast<int>(width);
  d.open = true;
  return true;
}

bool BrailleDisplayIsOpen() { return d.open; }

int BrailleDisplayCellCount() { return d.open ? d.cells : 0; }

bool BrailleDisplayWrite(const std::vector<uint8_t>& dots) {
  if (!d.open) return false;
  std::vector<uint8_t> row(dots);
  row.resize(static_cast<size_t>(d.cells), 0);
  HeldPipeSignal held;
  if (api.writeDots(row.data()) < 0 || d.lost) {
    BrailleDisplayClose();
    return false;
  }
  return true;
}

bool BrailleDisplayReadKeys(std::vector<BrailleDisplayKey>& keys) {
  if (!d.open) return false;
  // The library's own check for a key spins on its socket: it is asked only when the
  // connection has something (a key, or brltty gone).
  pollfd p{d.descriptor, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return true;
  HeldPipeSignal held;
  brlapi_keyCode_t code = 0;
  int got = 0;
  while ((got = api.readKey(0, &code)) > 0) {
    if (auto key = BrailleDisplayKeyFromCode(code)) keys.push_back(*key);
    if (poll(&p, 1, 0) <= 0) break;
  }
  if (got < 0 || d.lost) {
    BrailleDisplayClose();
    return false;
  }
  return true;
}

int BrailleDisplayDescriptor() { return d.open ? d.descriptor : -1; }

void BrailleDisplayClose() {
  if (!d.open) return;
  d.open = false;
  HeldPipeSignal held;
  if (!d.lost) api.leaveTtyMode();
  api.closeConnection();
  d.descriptor = -1;
}

}  // namespace tirel::platform
