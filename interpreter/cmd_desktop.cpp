// DIGITA, ACIONA, CLICA, JANELA, CAPTURA and SENSOR: other windows of the desktop, the keys and
// clicks sent to them, and the sensor board.
#include "interpreter/cmd_desktop.h"

#include <optional>
#include <string>
#include <utility>

#include "console/clipboard.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/interpreter.h"
#include "interpreter/sensor_board.h"
#include "interpreter/synthetic_input.h"
#include "interpreter/values.h"
#include "platform/desktop_windows.h"
#include "platform/frontend.h"
#include "platform/io_ports.h"
#include "platform/pointer.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr int kTypingPauseMs = 100;
constexpr uint8_t kVkEnter = 13;
constexpr size_t kJanelaTitleLength = 143;
constexpr size_t kCapturaLength = 254;
// Clicks relative to a window count from this far below its frame's top, as on the original desktop.
constexpr int kClickOriginDown = 4;

// The first word, upper-cased, and what follows it, trimmed.
std::string TakeWord(std::string& rest) {
  const size_t blank = rest.find(' ');
  std::string word = Latin1Upper(std::string_view(rest).substr(0, blank));
  rest = blank == std::string::npos ? std::string() : Trim(std::string_view(rest).substr(blank));
  return word;
}

bool TakeWordIf(std::string& rest, std::string_view word) {
  if (Latin1Upper(std::string_view(rest).substr(0, word.size())) != word) return false;
  rest = Trim(std::string_view(rest).substr(word.size()));
  return true;
}

// The value alone on the line; false when it is missing or something follows.
bool OnlyValue(const std::string& arguments, std::string& value) {
  std::string rest = arguments;
  return ParseValue(rest, value) && rest.empty();
}

// --- CLICA ---

// Where CLICA's coordinates count from: the screen, or the active window's frame moved right by
// its left edge and down a little, as on the original desktop.
std::pair<int, int> ClickOrigin(bool screen) {
  if (screen) return {0, 0};
  const std::optional<platform::WindowPlace> place = platform::ActiveWindowPlace();
  if (!place) return {0, 0};
  return {place->clientX, place->clientY - place->frameTop + kClickOriginDown};
}

// --- JANELA ---

struct WindowAction {
  std::string_view word;
  platform::WindowRequest request;
};
constexpr WindowAction kWindowActions[] = {{"FECHA", platform::WindowRequest::Close},
                                           {"NORMAL", platform::WindowRequest::Restore},
                                           {"MAXIMIZA", platform::WindowRequest::Maximise},
                                           {"MINIMIZA", platform::WindowRequest::Minimise}};

std::optional<platform::WindowRequest> WindowActionNamed(std::string_view word) {
  for (const WindowAction& action : kWindowActions)
    if (action.word == word) return action.request;
  return std::nullopt;
}

// The first window, front to back, that is shown or minimised, has a title and matches.
std::optional<uint64_t> FindWindow(std::string_view pattern) {
  const auto windows = platform::ListDesktopWindows();
  if (!windows) return std::nullopt;
  for (const platform::DesktopWindow& w : *windows) {
    const std::string title = FromSystemText(w.title).substr(0, kJanelaTitleLength);
    if ((w.shown || w.minimised) && !title.empty() && TitleMatches(pattern, title)) return w.id;
  }
  return std::nullopt;
}

// --- CAPTURA ---

std::string ActiveTitle() { return FromSystemText(platform::ActiveWindowTitle().value_or("")); }

// Within this program the focus can only be on the console window, whose text is its title.
std::string FocusText() { return ConsoleFrontend().IsForeground().value_or(false) ? ConsoleTitle() : std::string(); }

// The active field's line selected and copied by its own keys, then read from the clipboard.
std::string FieldText() {
  if (InputStart()) {
    PressCombination({.vk = 36}, kTypingPauseMs);                // Home
    PressCombination({.vk = 35, .shift = true}, kTypingPauseMs);  // Shift+End
    PressCombination({.vk = 45, .ctrl = true}, kTypingPauseMs);   // Ctrl+Insert
  }
  return ClipboardGet(kCapturaLength + 1);
}

struct CaptureWord {
  std::string_view word;
  std::string (*read)();
};
constexpr CaptureWord kCaptureWords[] = {
    {"TITULO", ActiveTitle}, {"T\xCDTULO", ActiveTitle}, {"ATIVA", ActiveTitle},
    {"FOCO", FocusText},     {"CAMPO", FieldText},
};

// --- SENSOR ---

const SensorPorts kBoardPorts{platform::IoPortRead, [](uint16_t a, uint8_t v) { platform::IoPortWrite(a, v); },
                              ConsoleWait};

}  // namespace

bool TitleMatches(std::string_view pattern, std::string_view title) {
  std::string text = Latin1Upper(pattern);
  const bool begins = text.starts_with('*');
  if (begins) text.erase(0, 1);
  const bool ends = text.ends_with('*');
  if (ends) text.pop_back();
  const std::string upper = Latin1Upper(title);
  if (begins && ends) return upper == text;
  if (begins) return upper.starts_with(text);
  if (ends) return upper.ends_with(text);
  return upper.find(text) != std::string::npos;
}

bool CommandDigita(const std::string& arguments) {
  std::string rest = arguments, text;
  const bool noEnter = TakeAmpersand(rest);
  if (!OnlyValue(rest, text)) return false;
  if (!InputStart()) return true;
  TypeText(text, kTypingPauseMs);
  if (!noEnter) PressCombination({.vk = kVkEnter}, kTypingPauseMs);
  return true;
}

bool CommandAciona(const std::string& arguments) {
  std::string value;
  if (!OnlyValue(arguments, value) || value.empty()) return false;
  std::optional<KeyCombination> key;
  if (value.size() > 1 && !(key = ParseKeyName(value))) {
    WriteLineAndSpeak("Tecla desconhecida: " + value);
    return false;
  }
  if (!InputStart()) return true;
  if (key)
    PressCombination(*key, kTypingPauseMs);
  else
    TapCharacter(static_cast<uint8_t>(value[0]));
  return true;
}

bool CommandClica(const std::string& arguments) {
  std::string rest = Trim(arguments);
  const MouseAction action = TakeWordIf(rest, "DUPLO")  ? MouseAction::DoubleClick
                             : TakeWordIf(rest, "NULO") ? MouseAction::Move
                                                        : MouseAction::Click;
  const bool screen = TakeWordIf(rest, "TELA");
  int32_t x = 0, y = 0;
  if (!ParseNumber(rest, x)) return false;
  if (rest.starts_with(',')) rest.erase(0, 1);
  if (!ParseNumber(rest, y)) return false;
  if (InputStart()) {
    const auto [originX, originY] = ClickOrigin(screen);
    MouseAt(originX + x, originY + y, action);
  }
  return rest.empty();
}

bool CommandJanela(const std::string& arguments) {
  SetStatusValue(0);
  std::string rest = arguments, pattern;
  const std::string word = TakeWord(rest);
  if (!ParseValue(rest, pattern)) return false;
  const std::optional<platform::WindowRequest> request = WindowActionNamed(word);
  if (!request) {
    WriteLineAndSpeak("JANELA n\xE3o conhece a a\xE7\xE3o " + word + ": use FECHA, NORMAL, MAXIMIZA ou MINIMIZA");
    return false;
  }
  const std::optional<uint64_t> window = FindWindow(pattern);
  if (!window) {
    SetStatusValue(1);
    return true;
  }
  platform::RequestWindow(*window, *request);
  return true;
}

bool CommandCaptura(const std::string& arguments) {
  std::string rest = arguments;
  const std::string word = TakeWord(rest);
  int slot = -1;
  if (word.empty() || !ParseTarget(rest, slot)) return false;
  for (const CaptureWord& capture : kCaptureWords)
    if (capture.word == word) {
      VariableText(slot) = capture.read().substr(0, kCapturaLength);
      return true;
    }
  WriteLineAndSpeak("CAPTURA n\xE3o conhece " + word + ": use TITULO, ATIVA, FOCO ou CAMPO");
  return false;
}

bool CommandSensor(const std::string& arguments) {
  std::string rest = arguments;
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  static std::optional<uint8_t> baseline;
  if (!baseline && platform::IoPortsOpen()) baseline = SensorBaseline(kBoardPorts);
  if (!baseline) {
    WriteLineAndSpeak("Porta paralela n\xE3o dispon\xEDvel (/dev/port).");
    VariableText(slot) = "0";
    return true;
  }
  VariableText(slot) = std::to_string(SensorFirstClosed(kBoardPorts, *baseline));
  return true;
}

}  // namespace tirel
