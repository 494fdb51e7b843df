/*
 * Covers the desktop layer: key names parsed into virtual-key combinations, virtual keys and bytes
 * mapped to keysyms, window-title patterns, and the scan of a contact board through port reads and
 * writes. Board answers reads at one address from the values the scan last wrote. The command
 * tests run the script forms with DISPLAY empty, and with TIREL_PORTAS set to a missing path or a
 * plain file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/cmd_desktop.h"
#include "interpreter/sensor_board.h"
#include "interpreter/interpreter.h"
#include "interpreter/synthetic_input.h"
#include "interpreter_fixture.h"

namespace tirel {
namespace {

// Modifiers must come in the order ctrl, shift, alt. A letter or digit key gives its upper-case
// code as vk, while punctuation and accented bytes give no vk but a character, the accented one
// upper-cased, so 0xE9 gives 0xC9. "#n" names a virtual key by a number that fits in a byte, and
// F-keys run from F1 to F12.
TEST(DesktopTest, KeyNamesAndCombinations) {
  struct Case {
    const char* value;
    int vk, character;
    bool ctrl, shift, alt;
  } cases[] = {
      {"ctrl+c", 'C', 0, true, false, false},       {"alt+F4", 115, 0, false, false, true},
      {"shift+TAB", 9, 0, false, true, false},      {"#112", 112, 0, false, false, false},
      {"enter", 13, 0, false, false, false},        {"RETURN", 13, 0, false, false, false},
      {"ctrl+shift+alt+del", 46, 0, true, true, true}, {"F12", 123, 0, false, false, false},
      {"pagedn", 34, 0, false, false, false},       {"Snapshot", 44, 0, false, false, false},
      {"ctrl+1", '1', 0, true, false, false},       {"ctrl+.", 0, '.', true, false, false},
      {"alt+\xE9", 0, 0xC9, false, false, true},
  };
  for (const auto& c : cases) {
    const std::optional<KeyCombination> key = ParseKeyName(c.value);
    ASSERT_TRUE(key) << c.value;
    EXPECT_EQ(key->vk, c.vk) << c.value;
    EXPECT_EQ(key->character, c.character) << c.value;
    EXPECT_EQ(key->ctrl, c.ctrl) << c.value;
    EXPECT_EQ(key->shift, c.shift) << c.value;
    EXPECT_EQ(key->alt, c.alt) << c.value;
  }
  // Shift before Ctrl, names that are none, a bare prefix, codes out of a byte, F-keys past 12.
  for (const char* bad : {"shift+ctrl+c", "abc", "ctrl+", "ctrl+shift+", "#", "#abc", "#256", "#-1", "F13", "F0",
                          "F+1", "F 1", "F01x", "alt+ctrl+x", ""})
    EXPECT_FALSE(ParseKeyName(bad)) << bad;
}

// Letter keys map to their lower-case characters, and codes with no entry, such as 7, 255 and 64,
// map to 0. Printable ASCII and Latin-1 bytes such as 0xE3 map to themselves, a few bytes above
// 0x7F map to values with 0x01000000 set, and unassigned ones map to 0.
TEST(DesktopTest, VirtualKeysAndCharactersAsKeysyms) {
  const std::map<int, uint32_t> keys = {{8, 0xFF08},  {13, 0xFF0D},  {27, 0xFF1B},  {33, 0xFF55}, {34, 0xFF56},
                                        {35, 0xFF57}, {36, 0xFF50},  {40, 0xFF54},  {45, 0xFF63}, {46, 0xFFFF},
                                        {'A', 'a'},   {'Z', 'z'},    {'0', '0'},    {112, 0xFFBE}, {123, 0xFFC9},
                                        {16, 0xFFE1}, {17, 0xFFE3},  {18, 0xFFE9},  {190, '.'},   {226, '<'},
                                        {7, 0},       {255, 0},      {64, 0}};
  for (const auto& [vk, keysym] : keys) EXPECT_EQ(KeysymOfVirtualKey(static_cast<uint8_t>(vk)), keysym) << vk;
  const std::map<int, uint32_t> characters = {
      {'a', 'a'}, {'~', '~'}, {0xE3, 0xE3},  {0xC7, 0xC7},  {0xA0, 0xA0},  {0x80, 0x010020AC},  // euro sign
      {0x9C, 0x01000153},  // oe
      {0x81, 0}, {0x8D, 0}, {0x8F, 0}, {0x90, 0}, {0x9D, 0}, {127, 0xFFFF}};
  for (const auto& [ch, keysym] : characters) EXPECT_EQ(KeysymOfCharacter(static_cast<uint8_t>(ch)), keysym) << ch;
}

// A pattern without stars matches anywhere in the title, ignoring case, accented letters included.
// A leading star asks the title to start with the rest of the pattern, and a trailing star asks it
// to end with it, so "*sem" matches but "*bloco" does not. Stars at both ends ask for the whole
// title; an empty pattern or a lone star matches any title, while "**" fails on "qualquer".
TEST(DesktopTest, TitlePatterns) {
  struct Case {
    const char* pattern;
    const char* title;
    bool match;
  } cases[] = {
      {"bloco", "Sem t\xEDtulo - Bloco de notas", true},
      {"BLOCO DE NOTAS", "sem t\xEDtulo - bloco de notas", true},
      {"\xE7\xE3o", "Rela\xC7\xC3O.txt", true},  // accented letters in any case
      {"*sem", "Sem t\xEDtulo - Bloco", true},
      {"*bloco", "Sem t\xEDtulo - Bloco", false},
      {"bloco*", "Sem t\xEDtulo - Bloco", true},
      {"sem*", "Sem t\xEDtulo - Bloco", false},
      {"*editor*", "EDITOR", true},
      {"*editor*", "Editor 2", false},
      {"ab*", "ab ab", true},  // the title ends with it, though it appears earlier too
      {"", "qualquer", true},
      {"*", "qualquer", true},
      {"**", "qualquer", false},
      {"x", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleMatches(c.pattern, c.title), c.match) << c.pattern << " / " << c.title;
}

// A board whose closed contacts flip their status bits while their row is selected: row i when
// data line 7 - i alone is low (any other pattern, the idle 1 among them, selects no row).
struct Board {
  // Contact numbers start at 1. Contact c sits in row (c - 1) / 4 and flips status bit 0x80 >> ((c
  // - 1) % 4), so contact 6 flips 0x40 while data is 0xBF.
  std::vector<int> closed;
  // The last values the scan wrote: data at 0x378 and control at any other address.
  uint8_t data = 0, control = 0;
  // The status read when no selected row holds a closed contact.
  uint8_t idleStatus = 0x07;
  SensorPorts Ports() {
    return {[this](uint16_t a) -> std::optional<uint8_t> {
              // Only 0x379 can be read; any other address gives no value.
              if (a != 0x379) return std::nullopt;
              uint8_t status = idleStatus;
              for (int contact : closed) {
                const int row = (contact - 1) / 4, bit = (contact - 1) % 4;
                if (data == static_cast<uint8_t>(~(0x80 >> row))) status ^= static_cast<uint8_t>(0x80 >> bit);
              }
              return status;
            },
            [this](uint16_t a, uint8_t v) { (a == 0x378 ? data : control) = v; },
            [](int) {}};
  }
};

// The scan takes a baseline status first, then returns the lowest-numbered closed contact, or 0 if
// there is none: {29, 7} gives 7 and {4, 3} gives 3. Each scan leaves the control port at 0xFF.
TEST(DesktopTest, SensorBoardFirstClosedContact) {
  struct Case {
    std::vector<int> closed;
    int want;
  } cases[] = {{{}, 0}, {{6}, 6}, {{1}, 1}, {{32}, 32}, {{29, 7}, 7}, {{4, 3}, 3}, {{17}, 17}};
  for (const auto& c : cases) {
    Board board;
    board.closed = c.closed;
    const SensorPorts ports = board.Ports();
    const uint8_t baseline = SensorBaseline(ports);
    EXPECT_EQ(SensorFirstClosed(ports, baseline), c.want) << c.closed.size();
    EXPECT_EQ(board.control, 0xFF);
  }
  // A port that cannot be read finds nothing.
  SensorPorts broken{[](uint16_t) { return std::optional<uint8_t>(); }, [](uint16_t, uint8_t) {}, [](int) {}};
  EXPECT_EQ(SensorFirstClosed(broken, 0), 0);
}

// The commands' forms without a desktop (they succeed and do nothing) and without the ports.
class DesktopCommandsTest : public test::InterpreterFixture {
 protected:
  // DISPLAY is set empty, not removed, before the fixture's own SetUp, so the commands run their
  // no-desktop forms.
  void SetUp() override {
    setenv("DISPLAY", "", 1);
    InterpreterFixture::SetUp();
  }
};

// Forms that parse succeed and do nothing on the desktop; missing arguments, unknown subcommands,
// bad key names and trailing text fail. ACIONA with an empty text fails, while a numbered key such
// as "#7" passes.
TEST_F(DesktopCommandsTest, FormsAndTheirFailures) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"DIGITA", false},           {"DIGITA \"a\"", true},          {"DIGITA \"a\" &", true},
      {"DIGITA \"a\" \"b\"", false}, {"DIGITA \"a\" & x", false},
      {"ACIONA", false},           {"ACIONA \"\"", false},           {"ACIONA \"a\"", true},
      {"ACIONA \"ctrl+c\"", true},  {"ACIONA \"#112\"", true},        {"ACIONA \"abc\"", false},
      {"ACIONA \"shift+ctrl+c\"", false}, {"ACIONA \"F5\" x", false},  {"ACIONA \"#7\"", true},
      {"CLICA 10 20", true},       {"CLICA TELA 10, 20", true},       {"CLICA duplo tela 1,2", true},
      {"CLICA nulo 5 5", true},    {"CLICA", false},                  {"CLICA 10", false},
      {"CLICA tela x", false},     {"CLICA 10 20 resto", false},      {"CLICA 10,", false},
      {"JANELA", false},           {"JANELA FECHA", false},           {"JANELA FECHA \"x\"", true},
      {"JANELA ABRE \"x\"", false}, {"JANELA minimiza \"*\"", true}, {"JANELA normal \"\"", true},
      {"CAPTURA", false},          {"CAPTURA TITULO", false},         {"CAPTURA TITULO t", true},
      {"CAPTURA T\xCDTULO t", true}, {"CAPTURA ativa t", true},        {"CAPTURA foco f", true},
      {"CAPTURA XYZ t", false},    {"SENSOR", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.line;
  // JANELA finds nothing without a desktop: the status value says so.
  ASSERT_TRUE(ExecuteLine("JANELA maximiza \"*editor\"", false));
  ASSERT_TRUE(ExecuteLine("CHECA c", false));
  EXPECT_EQ(Var("c"), "1");
  // With no desktop, CAPTURA titulo stores an empty title.
  ASSERT_TRUE(ExecuteLine("CAPTURA titulo t", false));
  EXPECT_EQ(Var("t"), "");
}

// With a missing ports path, SENSOR stores 0. With a plain file, the scan writes into it: 0xFE at
// 0x378 is the complement of 0x01, the selection of row 7, the last row, and 0x37A is left at
// 0xFF.
TEST_F(DesktopCommandsTest, SensorWithoutPortsThenThroughThem) {
  setenv("TIREL_PORTAS", "/nao/existe", 1);
  ASSERT_TRUE(ExecuteLine("SENSOR s", false));
  EXPECT_EQ(Var("s"), "0");
  // A plain file in the ports' place: nothing reads as closed, and the board was driven at its
  // addresses: the control port high, the data port left on the last row.
  const std::string ports = home_.dir() + "/portas";
  // 1024 zero bytes cover the offsets 0x378 to 0x37A, so reads find a zero status and writes land
  // inside the file.
  test::TempHome::WriteFile(ports, std::string(1024, '\0'));
  setenv("TIREL_PORTAS", ports.c_str(), 1);
  // Seeding "x" shows that SENSOR really stored the 0.
  Var("s") = "x";
  ASSERT_TRUE(ExecuteLine("SENSOR s", false));
  EXPECT_EQ(Var("s"), "0");
  const std::string bytes = test::TempHome::ReadFile(ports);
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0x378]), 0xFE);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0x379]), 0x00);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0x37A]), 0xFF);
  // TIREL_PORTAS is removed so that later tests do not see it.
  unsetenv("TIREL_PORTAS");
}

}  // namespace
}  // namespace tirel
