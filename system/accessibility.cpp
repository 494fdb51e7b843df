/*
 * Turns the platform's accessibility events and point lookups into descriptions in Portuguese
 * text, mapping AT-SPI role names to role numbers and their texts. Record is registered through
 * AccessibilityListen; it filters focus events and pushes their sources into a ring.
 * AccessibilityTakeEvent pops a source from that ring and describes it, and
 * AccessibilityDescribeAt describes the object under a point. Each description replaces the one
 * kept in Monitor, which AccessibilityDescription returns; a lookup that yields no facts leaves
 * the previous description in place. AccessibilityPump runs the bus and hands its descriptors to
 * the front end for waking.
 */
#include "system/accessibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/frontend.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "system/event_ring.h"

namespace tirel {
namespace {

using platform::AccessibilityEventKind;
using platform::AccessibleObject;

// RoleOf returns this number with an empty text for any AT-SPI name kRoles lacks, "extended"
// included; the text stored at this index is not used in that case.
constexpr int kUnnamedRole = 8;  // a role of the program's own, outside the table

// The role texts by number; docs/ACCESSIBILITY.md shows both tables.
constexpr std::array<std::string_view, 65> kRoleTexts = {
    "",
    "barra de t\xEDtulo",
    "barra de menus",
    "barra de rolagem",
    "al\xE7"
    "a",
    "som",
    "cursor",
    "cursor de texto",
    "alerta",
    "janela",
    "cliente",
    "menu suspenso",
    "item de menu",
    "dica",
    "aplicativo",
    "documento",
    "painel",
    "gr\xE1"
    "fico",
    "caixa de di\xE1logo",
    "borda",
    "agrupamento",
    "separador",
    "barra de ferramentas",
    "barra de status",
    "tabela",
    "cabe\xE7"
    "alho de coluna",
    "cabe\xE7"
    "alho de linha",
    "coluna",
    "linha",
    "c\xE9lula",
    "link",
    "bal\xE3o de ajuda",
    "caractere",
    "lista",
    "item de lista",
    "\xE1rvore",
    "item de \xE1rvore",
    "guia",
    "p\xE1gina de propriedades",
    "indicador",
    "imagem",
    "texto est\xE1tico",
    "texto edit\xE1vel",
    "bot\xE3o",
    "caixa de sele\xE7\xE3o",
    "bot\xE3o de op\xE7\xE3o",
    "caixa de combina\xE7\xE3o",
    "lista suspensa",
    "barra de progresso",
    "mostrador",
    "tecla de atalho",
    "controle deslizante",
    "bot\xE3o de rota\xE7\xE3o",
    "diagrama",
    "anima\xE7\xE3o",
    "equa\xE7\xE3o",
    "bot\xE3o suspenso",
    "bot\xE3o de menu",
    "grade suspensa",
    "espa\xE7o em branco",
    "lista de guias",
    "rel\xF3gio",
    "bot\xE3o dividido",
    "endere\xE7o IP",
    "bot\xE3o de \xE1rvore",
};

// One row of kRoles; many AT-SPI names share one number.
struct RoleMapping {
  std::string_view atspi;
  // An index into kRoleTexts, which RoleOf reads without a bounds check, so it must stay below 65.
  int number;
};

// Every AT-SPI role but "extended" (a role the program names itself), in AT-SPI's order.
constexpr RoleMapping kRoles[] = {
    {"invalid", 0},
    {"accelerator label", 41},
    {"alert", 8},
    {"animation", 54},
    {"arrow", 40},
    {"calendar", 24},
    {"canvas", 10},
    {"check box", 44},
    {"check menu item", 12},
    {"color chooser", 18},
    {"column header", 25},
    {"combo box", 46},
    {"date editor", 42},
    {"desktop icon", 34},
    {"desktop frame", 9},
    {"dial", 49},
    {"dialog", 18},
    {"directory pane", 16},
    {"drawing area", 10},
    {"file chooser", 18},
    {"filler", 16},
    {"focus traversable", 10},
    {"font chooser", 18},
    {"frame", 9},
    {"glass pane", 16},
    {"html container", 15},
    {"icon", 40},
    {"image", 40},
    {"internal frame", 9},
    {"label", 41},
    {"layered pane", 16},
    {"list", 33},
    {"list item", 34},
    {"menu", 12},
    {"menu bar", 2},
    {"menu item", 12},
    {"option pane", 16},
    {"page tab", 37},
    {"page tab list", 60},
    {"panel", 16},
    {"password text", 42},
    {"popup menu", 11},
    {"progress bar", 48},
    {"push button", 43},
    {"radio button", 45},
    {"radio menu item", 12},
    {"root pane", 16},
    {"row header", 26},
    {"scroll bar", 3},
    {"scroll pane", 16},
    {"separator", 21},
    {"slider", 51},
    {"spin button", 52},
    {"split pane", 16},
    {"status bar", 23},
    {"table", 24},
    {"table cell", 29},
    {"table column header", 25},
    {"table row header", 26},
    {"tearoff menu item", 12},
    {"terminal", 42},
    {"text", 42},
    {"toggle button", 43},
    {"tool bar", 22},
    {"tool tip", 13},
    {"tree", 35},
    {"tree table", 35},
    {"unknown", 10},
    {"viewport", 16},
    {"window", 9},
    {"header", 20},
    {"footer", 20},
    {"paragraph", 41},
    {"ruler", 39},
    {"application", 14},
    {"autocomplete", 46},
    {"editbar", 42},
    {"embedded", 10},
    {"entry", 42},
    {"chart", 17},
    {"caption", 41},
    {"document frame", 15},
    {"heading", 41},
    {"page", 15},
    {"section", 20},
    {"redundant object", 10},
    {"form", 20},
    {"link", 30},
    {"input method window", 9},
    {"table row", 28},
    {"tree item", 36},
    {"document spreadsheet", 15},
    {"document presentation", 15},
    {"document text", 15},
    {"document web", 15},
    {"document email", 15},
    {"comment", 41},
    {"list box", 33},
    {"grouping", 20},
    {"image map", 40},
    {"notification", 8},
    {"info bar", 23},
    {"level bar", 48},
    {"title bar", 1},
    {"block quote", 20},
    {"audio", 5},
    {"video", 20},
    {"definition", 41},
    {"article", 20},
    {"landmark", 20},
    {"log", 20},
    {"marquee", 54},
    {"math", 55},
    {"rating", 51},
    {"timer", 61},
    {"static", 41},
    {"math fraction", 55},
    {"math root", 55},
    {"subscript", 41},
    {"superscript", 41},
    {"description list", 33},
    {"description term", 34},
    {"description value", 41},
    {"footnote", 41},
    {"content deletion", 41},
    {"content insertion", 41},
    {"mark", 41},
    {"suggestion", 20},
    {"push button menu", 57},
};

// State shared between the platform's event callback and the front end's calls; the module keeps
// one instance, m.
struct Monitor {
  bool listening = false;
  // Sources of the events Record keeps, waiting for AccessibilityTakeEvent.
  EventRing<AccessibleObject, kAccessibilityRingSize> ring;
  AccessibleObject lastFocus;  // GTK says every focus change twice
  AccessibleObject current;    // the object last looked up at a point
  // The last description made; DescribeFacts carries its extents into the next one when the new
  // facts have none.
  AccessibleDescription description;
};

Monitor m;

// A FocusLost clears lastFocus only when it is for the focused object, and it pushes nothing. A
// FocusGained for the object already focused is dropped, so a repeated report gives one event. A
// window activation clears lastFocus, so a focus on the same object afterwards is pushed again.
void Record(AccessibilityEventKind kind, const AccessibleObject& source) {
  switch (kind) {
    case AccessibilityEventKind::FocusLost:
      if (source == m.lastFocus) m.lastFocus = {};
      return;
    case AccessibilityEventKind::FocusGained:
      if (source == m.lastFocus) return;
      m.lastFocus = source;
      Trace("msaa", "foco");
      break;
    case AccessibilityEventKind::WindowActivated:
      m.lastFocus = {};
      Trace("msaa", "janela");
      break;
  }
  // Only FocusGained and WindowActivated reach this push.
  m.ring.Push(source);
}

// A number as a Portuguese reader writes it: no decimals for a whole one, a decimal comma.
std::string NumberText(double number) {
  // Infinity and NaN give an empty text.
  if (!std::isfinite(number)) return {};
  char text[64];
  // Whole numbers below 1e15 print without decimals, so 3.0 gives "3". Other numbers keep up to 15
  // significant digits, so 2.5 gives "2,5" after the comma swap.
  if (number == std::floor(number) && std::fabs(number) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", number);
  else
    std::snprintf(text, sizeof text, "%.15g", number);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string StateText(const platform::AccessibleStates& states) {
  // An insensitive object reads as unavailable whether or not it is checked; a sensitive unchecked
  // one gives an empty state.
  if (!states.sensitive) return "indispon\xEDvel";
  return states.checked ? "marcado" : "";
}

bool Describe(const AccessibleObject& object) {
  const auto facts = platform::AccessibleDescribe(object);
  if (!facts) return false;
  // The previous description is passed so its extents survive when the new facts have none.
  m.description = DescribeFacts(*facts, m.description);
  return true;
}

}  // namespace

AccessibleRole RoleOf(std::string_view atspiRole) {
  const auto* found = std::find_if(std::begin(kRoles), std::end(kRoles),
                                   [&](const RoleMapping& r) { return r.atspi == atspiRole; });
  // A linear search; a name not found gives kUnnamedRole with no text.
  if (found == std::end(kRoles)) return {kUnnamedRole, ""};
  return {found->number, kRoleTexts[static_cast<size_t>(found->number)]};
}

AccessibleDescription DescribeFacts(const platform::AccessibleFacts& facts, const AccessibleDescription& previous) {
  AccessibleDescription d;
  // The extents start as the previous ones, so an object without extents keeps the last known
  // place.
  d.left = previous.left;
  d.top = previous.top;
  d.width = previous.width;
  d.height = previous.height;
  const AccessibleRole role = RoleOf(facts.role);
  d.role = role.number;
  // For the "invalid" role (0), only role 0 and the old extents are set; roleText, name, state and
  // value stay empty.
  if (d.role == 0) return d;
  d.roleText = role.text;
  if (const auto& r = facts.extents) {
    d.left = r->x;
    d.top = r->y;
    d.width = r->width;
    d.height = r->height;
  }
  if (facts.name) d.name = FromSystemText(*facts.name);
  if (facts.states) d.state = StateText(*facts.states);
  // When the facts hold both, a numeric value wins over text.
  if (facts.number) d.value = NumberText(*facts.number);
  else if (facts.text) d.value = FromSystemText(*facts.text);
  return d;
}

void AccessibilityMonitor() {
  if (m.listening) return;
  // listening stops a second call from registering again. It stays false when the platform
  // refuses, so a later call tries again.
  m.listening = platform::AccessibilityListen(Record);
}

void AccessibilityStop() {
  // With lastFocus cleared, the first focus after a restart is reported even on the same object;
  // events already in the ring are kept.
  platform::AccessibilityStopListening();
  m.listening = false;
  m.lastFocus = {};
  m.current = {};
}

bool AccessibilityTakeEvent() {
  const auto source = m.ring.Pop();
  // current is cleared even when the ring is empty: the object described next comes from an event,
  // not from a point lookup.
  m.current = {};
  return source && Describe(*source);
}

bool AccessibilityDescribeAt(int x, int y) {
  m.current = platform::AccessibleAtPoint(x, y);
  // When no object is at the point, it returns false without describing, and the last description
  // stays.
  return !m.current.Empty() && Describe(m.current);
}

const AccessibleDescription& AccessibilityDescription() { return m.description; }

void AccessibilityPump() {
  platform::AccessibilityBusPump();
  // The bus descriptors are handed over again after every pump, so the front end's wait also wakes
  // for accessibility traffic.
  platform::SetWakeDescriptors(platform::WakeSource::Accessibility, platform::AccessibilityBusDescriptors());
}

}  // namespace tirel
