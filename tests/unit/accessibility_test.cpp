// MSAA's parts that need no desktop: the event ring, the role table against the roles libatspi
// knows, descriptions made of an object's facts, and the command's forms without a bus.
#include <atspi/atspi-constants.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "console/console.h"
#include "interpreter/interpreter.h"
#include "interpreter_fixture.h"
#include "system/accessibility.h"
#include "system/event_ring.h"

namespace tirel {
namespace {

// With 100 slots, pushing 1 to 150 overwrites 1 to 50, so pops yield 51 to 150 and then nullopt.
TEST(EventRingTest, AReaderThatFallsBehindLosesOnlyTheOldestEvents) {
  EventRing<int, 100> ring;
  for (int i = 1; i <= 150; ++i) ring.Push(i);
  EXPECT_EQ(ring.Size(), 100u);
  for (int i = 51; i <= 150; ++i) ASSERT_EQ(ring.Pop(), i);
  EXPECT_EQ(ring.Pop(), std::nullopt);
  // Around the end of the slots, taking and adding in turn.
  for (int i = 0; i < 250; ++i) {
    // Over 250 rounds of two pushes and two pops, the 500 pushes wrap around the 100 slots five
    // times.
    ring.Push(i);
    ring.Push(-i);
    ASSERT_EQ(ring.Pop(), i);
    ASSERT_EQ(ring.Pop(), -i);
  }
  EXPECT_EQ(ring.Size(), 0u);
}

// Every role libatspi names, so that a misspelt name in the table (which would read as a
// program's own role) shows.
TEST(AccessibilityRolesTest, EveryRoleOfTheLibraryHasANumberAndAText) {
  // Loaded at run time, so the test still builds without libatspi and is skipped when the library
  // is absent.
  void* lib = dlopen("libatspi.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) GTEST_SKIP() << "libatspi is not installed";
  auto roleName = reinterpret_cast<char* (*)(int)>(dlsym(lib, "atspi_role_get_name"));
  auto freeText = reinterpret_cast<void (*)(void*)>(dlsym(lib, "g_free"));
  ASSERT_TRUE(roleName && freeText);
  // Checks every role below ATSPI_ROLE_LAST_DEFINED. A name that RoleOf does not know gives 8 and
  // "", as the "nothing of the kind" case shows, so a misspelt table entry fails the EXPECT_NE.
  for (int role = 0; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
    char* name = roleName(role);
    ASSERT_NE(name, nullptr) << role;
    const AccessibleRole r = RoleOf(name);
    if (role == ATSPI_ROLE_INVALID) {
      EXPECT_EQ(r.number, 0);
    } else if (role == ATSPI_ROLE_EXTENDED) {
      EXPECT_EQ(r.number, 8) << name;
      EXPECT_EQ(r.text, "") << name;
    } else {
      EXPECT_NE(r.text, "") << name;
    }
    freeText(name);
  }
}

TEST(AccessibilityRolesTest, NumbersAndTextsOfTheCommonControls) {
  struct Case {
    const char* atspi;
    int number;
    const char* text;
  } cases[] = {
      {"check box", 44, "caixa de sele\xE7\xE3o"},  {"push button", 43, "bot\xE3o"},
      {"frame", 9, "janela"},                       {"entry", 42, "texto edit\xE1vel"},
      {"spin button", 52, "bot\xE3o de rota\xE7\xE3o"}, {"radio button", 45, "bot\xE3o de op\xE7\xE3o"},
      {"menu item", 12, "item de menu"},            {"page tab", 37, "guia"},
      {"nothing of the kind", 8, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoleOf(c.atspi).number, c.number) << c.atspi;
    EXPECT_EQ(RoleOf(c.atspi).text, c.text) << c.atspi;
  }
}

// Facts with only the role set; every other field keeps its default.
platform::AccessibleFacts Facts(const char* role) {
  platform::AccessibleFacts f;
  f.role = role;
  return f;
}

TEST(AccessibilityDescriptionTest, StatesValuesAndTheRectangleKept) {
  AccessibleDescription previous;
  previous.name = "antigo";
  previous.value = "antigo";
  previous.left = 1, previous.top = 2, previous.width = 3, previous.height = 4;

  auto box = Facts("check box");
  box.name = "Aceito os termos";
  box.states = platform::AccessibleStates{.checked = true, .sensitive = true};
  box.extents = platform::AccessibleRectangle{10, 20, 30, 40};
  AccessibleDescription d = DescribeFacts(box, previous);
  EXPECT_EQ(d.name, "Aceito os termos");
  EXPECT_EQ(d.role, 44);
  EXPECT_EQ(d.state, "marcado");
  EXPECT_EQ(d.value, "");
  // The sum is 10+20+30+40 = 100, so the rectangle came from box and not from previous, whose sum
  // would be 10.
  EXPECT_EQ(d.left + d.top + d.width + d.height, 100);

  // Unusable wins over ticked; a name in UTF-8 arrives in Windows-1252; no rectangle keeps the last.
  box.states->sensitive = false;
  box.name = "A\xC3\xA7\xC3\xA3o";
  box.extents.reset();
  d = DescribeFacts(box, previous);
  EXPECT_EQ(d.state, "indispon\xEDvel");
  EXPECT_EQ(d.name, "A\xE7\xE3o");
  // With no extents, the rectangle of previous (1, 2, 3, 4) is kept.
  EXPECT_EQ(d.left, 1);
  EXPECT_EQ(d.height, 4);

  // States that could not be asked for say nothing.
  box.states.reset();
  EXPECT_EQ(DescribeFacts(box, previous).state, "");

  // A number wins over text, as in -3.0 with "x" giving "-3". Fractions use a decimal comma, and
  // whole numbers have no fraction part.
  struct ValueCase {
    std::optional<double> number;
    std::optional<std::string> text;
    const char* value;
  } values[] = {
      {5.0, std::nullopt, "5"},   {0.25, std::nullopt, "0,25"}, {-3.0, "x", "-3"},
      {std::nullopt, "Maria", "Maria"}, {std::nullopt, std::nullopt, ""},
  };
  for (const auto& v : values) {
    auto spin = Facts("spin button");
    spin.number = v.number;
    spin.text = v.text;
    EXPECT_EQ(DescribeFacts(spin, previous).value, v.value) << v.value;
  }
}

// Role zero empties the name and keeps previous's rectangle even though extents were given.
TEST(AccessibilityDescriptionTest, RoleZeroEndsTheDescriptionAndAProgramsOwnRoleIsEight) {
  AccessibleDescription previous;
  previous.left = 7;
  auto invalid = Facts("invalid");
  invalid.name = "nome";
  invalid.extents = platform::AccessibleRectangle{1, 1, 1, 1};
  const AccessibleDescription d = DescribeFacts(invalid, previous);
  EXPECT_EQ(d.role, 0);
  EXPECT_EQ(d.name, "");
  EXPECT_EQ(d.left, 7);

  auto own = Facts("extended");
  own.name = "nome";
  const AccessibleDescription e = DescribeFacts(own, previous);
  EXPECT_EQ(e.role, 8);
  EXPECT_EQ(e.roleText, "");
  EXPECT_EQ(e.name, "nome");
}

class MsaaCommandTest : public test::InterpreterFixture {
 protected:
  void SetUp() override {
    // No desktop: the command must work the same without an accessibility bus.
    for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) unsetenv(bus);
    InterpreterFixture::SetUp();
  }
};

// Each case starts from a cleared console with the cursor at row 1, so row 1 holds only that
// line's message, or is empty on success.
TEST_F(MsaaCommandTest, MisspeltAndIncompleteFormsFailWithTheirMessage) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;  // row 1 afterwards
  } cases[] = {
      {"MSAA", false, "Comando MSAA inv\xE1lido:"},
      {"MSAA MONITRA", false, "Comando MSAA inv\xE1lido: MONITRA"},
      {"msaa cheka r", false, "Comando MSAA inv\xE1lido: cheka r"},
      {"MSAA NOMEX", true, ""},  // known by its leading letters: NOME into X
      {"MSAA CHECA", false, "Falta a vari\xE1vel em MSAA CHECA"},
      {"MSAA CHECA 12", false, "Falta a vari\xE1vel em MSAA CHECA"},
      {"MSAA C\xD3" "DIGO", false, "Falta a vari\xE1vel em MSAA C\xD3" "DIGO"},
      {"MSAA VALOR", false, "Falta a vari\xE1vel em MSAA VALOR"},
      {"MSAA AREA a b", false, "Falta a vari\xE1vel em MSAA AREA"},
      {"MSAA CAPTURA", false, "MSAA CAPTURA precisa de duas coordenadas num\xE9ricas"},
      {"MSAA CAPTURA 10", false, "MSAA CAPTURA precisa de duas coordenadas num\xE9ricas"},
      {"MSAA CAPTURA \"dez\" 10", false, "MSAA CAPTURA precisa de duas coordenadas num\xE9ricas"},
      {"MSAA CAPTURA \"10\" $20", false, "MSAA CAPTURA precisa de duas coordenadas num\xE9ricas"},
      {"MSAA CAPTURA -2147483648 2147483647", true, ""},
      {"MSAA CAPTURA (5 * 2) \"7\"", true, ""},
  };
  for (const Case& c : cases) {
    ConsoleClear();
    ConsoleGoTo(1, 1);
    EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.line;
    EXPECT_EQ(ConsoleRowText(1), c.message) << c.line;
  }
}

TEST_F(MsaaCommandTest, WithoutABusMonitoringSucceedsAndNoEventComes) {
  Var("r") = "x";
  // MONITORA and FIM each appear twice, so repeating either one must also succeed.
  for (const char* line : {"MSAA MONITORA", "MSAA MONITORA", "MSAA CHECA r", "MSAA CAPTURA 10 20",
                           "MSAA NOME n", "MSAA CODIGO c", "MSAA TIPO t", "MSAA ESTADO e", "MSAA VALOR v",
                           "MSAA AREA a b d f", "MSAA FIM", "MSAA FIM"})
    ASSERT_TRUE(ExecuteLine(line, false)) << line;
  // Without a bus, every numeric result reads "0" and every text result reads "".
  EXPECT_EQ(Var("r"), "0");
  EXPECT_EQ(Var("c"), "0");
  for (const char* name : {"n", "t", "e", "v"}) EXPECT_EQ(Var(name), "") << name;
  for (const char* name : {"a", "b", "d", "f"}) EXPECT_EQ(Var(name), "0") << name;
}

}  // namespace
}  // namespace tirel
