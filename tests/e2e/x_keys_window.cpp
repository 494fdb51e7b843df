// A plain X client for the desktop tests: a window titled by its argument that writes every key
// and button it receives, one line each, to standard output:
//   key KEYSYM-NAME MODIFIERS TEXT   (MODIFIERS: S shift, C control, A mod1, - none; TEXT UTF-8)
//   button N X Y
// It takes new key bindings as a well-behaved client does (XRefreshKeyboardMapping on
// MappingNotify) and composes text through the locale's input method.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_keys_window TITLE\n");
    return 2;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("");
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, WhitePixel(d, 0));
  XSelectInput(d, w, KeyPressMask | ButtonPressMask | StructureNotifyMask);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(argv[1]), static_cast<int>(std::string(argv[1]).size()));
  XStoreName(d, w, argv[1]);
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &deleteWindow, 1);
  XMapWindow(d, w);
  XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, nullptr)
              : nullptr;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (XFilterEvent(&e, None)) continue;
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
    } else if (e.type == KeyPress) {
      char text[64] = {};
      KeySym sym = NoSymbol;
      Status status = 0;
      const int n = ic ? Xutf8LookupString(ic, &e.xkey, text, sizeof text - 1, &sym, &status)
                       : XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
      text[n > 0 ? n : 0] = '\0';
      const unsigned s = e.xkey.state;
      std::string mods = std::string(s & ShiftMask ? "S" : "") + (s & ControlMask ? "C" : "") + (s & Mod1Mask ? "A" : "");
      const char* name = XKeysymToString(sym);
      std::printf("key %s %s %s\n", name ? name : "?", mods.empty() ? "-" : mods.c_str(), text);
    } else if (e.type == ButtonPress) {
      std::printf("button %u %d %d\n", e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root);
    } else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
      break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
