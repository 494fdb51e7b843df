#include "platform/frontend.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tirel::platform {

const Rgb kPalette[16] = {
    {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
    {40, 40, 40},    {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
    {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};

namespace {

struct FrontendEntry {
  const char* name;
  std::unique_ptr<Frontend> (*make)();
};

constexpr FrontendEntry kFrontends[] = {
    {"window", MakeWindowFrontend},
    {"terminal", MakeTerminalFrontend},
    {"headless", MakeHeadlessFrontend},
};

std::string Known(const char* source, const char* value) {
  if (!value || !*value) return {};
  if (IsFrontendName(value)) return value;
  std::fprintf(stderr, "tirel: interface \"%s\" desconhecida em %s (use window, terminal ou headless)\n", value,
               source);
  return {};
}

const char* TerminalName() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? "terminal" : "headless"; }

}  // namespace

bool IsFrontendName(const std::string& name) {
  for (const auto& f : kFrontends)
    if (name == f.name) return true;
  return false;
}

uint64_t Frontend::WindowHandle() const { return TerminalWindowHandle(); }

namespace {
constexpr size_t kWakeSources = 2;
std::array<std::vector<int>, kWakeSources> g_wakeBySource;
std::vector<int> g_wakeFds;
}  // namespace

void SetWakeDescriptors(WakeSource source, const std::vector<int>& fds) {
  auto& own = g_wakeBySource[static_cast<size_t>(source)];
  if (own == fds) return;  // asked on every turn of the pump
  own = fds;
  g_wakeFds.clear();
  for (const auto& set : g_wakeBySource) g_wakeFds.insert(g_wakeFds.end(), set.begin(), set.end());
}

const std::vector<int>& WakeDescriptors() { return g_wakeFds; }

uint64_t TerminalWindowHandle() {
  const char* id = std::getenv("WINDOWID");
  if (id && *id) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(id, &end, 10);
    if (errno == 0 && *end == '\0' && value != 0 && id[0] >= '0' && id[0] <= '9') return value;
  }
  return static_cast<uint64_t>(getpid());
}

std::string ChooseFrontendName(const std::string& configured) {
  if (auto n = Known("TIREL_FRONTEND", std::getenv("TIREL_FRONTEND")); !n.empty()) return n;
  if (auto n = Known("Tirel.ini", configured.c_str()); !n.empty()) return n;
  for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(display); v && *v) return "window";
  return TerminalName();
}

std::unique_ptr<Frontend> OpenFrontend(const std::string& name, const std::string& title,
                                       const WindowSettings& settings) {
  const std::string chosen = IsFrontendName(name) ? name : "headless";
  for (const auto& f : kFrontends) {
    if (chosen != f.name) continue;
    auto fe = f.make();
    fe->Configure(settings);
    if (fe->Open(title)) return fe;
    if (chosen == "headless") return nullptr;
    const std::string next = chosen == "window" ? TerminalName() : "headless";
    const std::string reason = fe->FailureReason();
    std::fprintf(stderr, "tirel: a interface %s não pôde ser aberta%s%s; usando %s\n", f.name,
                 reason.empty() ? "" : ": ", reason.c_str(), next.c_str());
    return OpenFrontend(next, title, settings);
  }
  return nullptr;
}

}  // namespace tirel::platform
