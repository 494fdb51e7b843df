// MSAA: other programs' focus and window events, and the description of their objects.
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/text.h"
#include "system/accessibility.h"

namespace tirel {
namespace {

// The bus is served by the pump from the first form that may open it.
void ServeBus() {
  static bool served = false;
  if (served) return;
  served = true;
  ConsoleAddPumpHook(AccessibilityPump);
}

bool Refuse(const std::string& message) {
  WriteLineAndSpeak(message);
  return false;
}

bool MissingVariable(std::string_view word) {
  return Refuse("Falta a vari\xE1vel em MSAA " + std::string(word));
}

bool Monitora(std::string_view, std::string&) {
  ServeBus();
  AccessibilityMonitor();
  return true;
}

bool Fim(std::string_view, std::string&) {
  AccessibilityStop();
  return true;
}

bool Checa(std::string_view word, std::string& rest) {
  int slot = -1;
  if (!ParseTarget(rest, slot)) return MissingVariable(word);
  // A script that polls in a loop with no wait of its own still sees the events arrive.
  ConsolePumpMessages();
  const bool described = AccessibilityTakeEvent();
  ConsolePumpMessages();
  VariableText(slot) = described ? "1" : "0";
  return true;
}

bool Captura(std::string_view, std::string& rest) {
  int32_t x = 0, y = 0;
  if (!ParseNumber(rest, x) || !ParseNumber(rest, y))
    return Refuse("MSAA CAPTURA precisa de duas coordenadas num\xE9ricas");
  ServeBus();
  AccessibilityDescribeAt(x, y);
  return true;
}

bool Area(std::string_view word, std::string& rest) {
  const AccessibleDescription& d = AccessibilityDescription();
  for (int value : {d.left, d.top, d.width, d.height}) {
    int slot = -1;
    if (!ParseTarget(rest, slot)) return MissingVariable(word);
    VariableText(slot) = IntegerToText(value);
  }
  return true;
}

// The forms that put one field of the description into a variable.
std::string NameText() { return AccessibilityDescription().name; }
std::string RoleNumber() { return IntegerToText(AccessibilityDescription().role); }
std::string RoleText() { return AccessibilityDescription().roleText; }
std::string StateText() { return AccessibilityDescription().state; }
std::string ValueText() { return AccessibilityDescription().value; }

struct FieldForm {
  std::string_view word;
  std::string (*field)();
};

constexpr FieldForm kFieldForms[] = {
    {"NOME", NameText},  {"CODIGO", RoleNumber},  {"C\xD3" "DIGO", RoleNumber},
    {"TIPO", RoleText},  {"ESTADO", StateText},   {"VALOR", ValueText},
};

struct SubCommand {
  std::string_view word;
  bool (*run)(std::string_view word, std::string& rest);
};

// Recognised by their leading letters, in this order.
constexpr SubCommand kSubCommands[] = {
    {"MONITORA", Monitora}, {"FIM", Fim}, {"CHECA", Checa}, {"CAPTURA", Captura}, {"AREA", Area},
};

bool RunField(const FieldForm& form, std::string& rest) {
  int slot = -1;
  if (!ParseTarget(rest, slot)) return MissingVariable(form.word);
  VariableText(slot) = form.field();
  return true;
}

}  // namespace

bool CommandMsaa(const std::string& arguments) {
  const std::string upper = Latin1Upper(arguments);
  auto restAfter = [&](std::string_view word) { return Trim(std::string_view(arguments).substr(word.size())); };
  for (const auto& sub : kSubCommands) {
    if (!upper.starts_with(sub.word)) continue;
    std::string rest = restAfter(sub.word);
    return sub.run(sub.word, rest);
  }
  for (const auto& form : kFieldForms) {
    if (!upper.starts_with(form.word)) continue;
    std::string rest = restAfter(form.word);
    return RunField(form, rest);
  }
  return Refuse("Comando MSAA inv\xE1lido: " + arguments);
}

}  // namespace tirel
