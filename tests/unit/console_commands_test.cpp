// The console, channel, search, menu and screen commands run as script lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "console/selection_menu.h"
#include "interpreter/channels.h"
#include "interpreter/file_search.h"
#include "interpreter/interpreter.h"
#include "interpreter/values.h"
#include "platform/frontend.h"
#include "test_env.h"
#include "typed_keys.h"

namespace tirel {
namespace {

// Gives direct access to the text held in the variable slot that LetterSlot picks for a letter, so
// tests can seed a script variable before a line runs and read back what the line stored there.
std::string& Var(char letter) { return VariableText(LetterSlot(letter)); }

// Each test gets a console window with a cleared grid and no DISPLAY variable, and keeps a
// TempHome for its whole run.
class ConsoleCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DISPLAY is removed before the window is made, so commands that need a desktop take their
    // no-desktop forms; the pointer test below depends on that to read 0 0.
    unsetenv("DISPLAY");
    ConsoleEnsureWindow();
    ConsoleClear();
  }
  test::TempHome home_;
};

// Each case runs one line on a cleared screen with the cursor at column 1, row 1, then checks the
// returned success and the whole text of row 1. This lets the table tell the silent failures apart
// from the few that print a message.
TEST_F(ConsoleCommandsTest, SyntaxErrorsFailAndOnlyTheNamedOnesSpeak) {
  struct Case {
    const char* line;
    bool ok;
    // An empty text means the line printed nothing on row 1, whether it succeeded or failed.
    const char* message;  // row 1 afterwards
  } cases[] = {
      {"TELA @10", false, ""},
      {"TELA @x,5", false, ""},
      {"TELA CHEIA", false, ""},
      {"TELA", false, ""},
      {"tela @2,3", true, ""},
      {"TELA @-2147483648, 2147483647", true, ""},
      {"COR", false, ""},
      {"COR z", false, ""},
      {"COR 3 resto", true, ""},
      {"FUNDO", false, ""},
      {"FUNDO -1", true, ""},
      {"TITULO", false, ""},
      {"TITULO !", true, ""},
      {"T\xCDTULO \"x\"", true, ""},
      {"TRANSFERE", false, ""},
      {"TRANSFERE DE", false, ""},
      {"TRANSFERE X a", false, ""},
      {"TRANSFERE DE a b", false, ""},
      {"TRANSFERE DEa", false, ""},
      {"HANDLE", false, ""},
      {"CHECA", false, ""},
      {"CHECA c x", false, ""},
      {"BUSCA", false, ""},
      {"BUSCA b", false, ""},
      {"BUSCA b proximo x", false, ""},
      {"BUSCA b \"*\" x", false, ""},
      {"LE tecla", false, ""},
      {"LE #", false, ""},
      {"LE MOUSE x", false, ""},
      {"LE MOUSE x y z", false, ""},
      {"FECHA #9", true, ""},
      {"MENU FOO", false, "Comando MENU inv\xE1lido: FOO"},
      {"LE #1", false, "Erro no processamento de arquivo"},
      {"ESCREVE #x \"a\"", false, "Erro no processamento de arquivo"},
      {"FECHA", false, "Erro no fechamento do arquivo"},
      {"FECHA #12", false, "Erro no fechamento do arquivo"},
      {"ABRE #1", false, "Erro na abertura do arquivo"},
      {"ABRE #1 \"\" &", false, "Erro na abertura do arquivo"},
      {"ABRE 1 \"x\" &", false, "Erro na abertura do arquivo"},
      // Written first, then the left-over text fails the line.
      {"ESCREVE MUDO \"escrito\" !", false, "escrito"},
  };
  for (const Case& c : cases) {
    // Clearing and homing the cursor before every case keeps a message from one case out of the
    // row 1 that the next case checks.
    ConsoleClear();
    ConsoleGoTo(1, 1);
    EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.line;
    EXPECT_EQ(ConsoleRowText(1), c.message) << c.line;
  }
}

// Each MENU form that fails on its arguments still does the part it could parse first: a creation
// with a stray word, an addition with trailing text and a termination with an extra word all take
// effect before the line reports failure. Count reads 0 after a creation and 2 after two
// additions, so it counts items.
TEST_F(ConsoleCommandsTest, MenuArgumentsFailAfterDoingWhatTheyCan) {
  EXPECT_FALSE(ExecuteLine("MENU CRIA 1 1 10", false));
  EXPECT_FALSE(ExecuteLine("MENU CRIA 1 1 10 x", false));
  EXPECT_FALSE(ExecuteLine("MENU CRIA 1 1 10 5 resto", false));  // created all the same
  EXPECT_EQ(TheSelectionMenu().Count(), 0);
  EXPECT_TRUE(ExecuteLine("MENU ADICIONA \"um\"", false));
  EXPECT_FALSE(ExecuteLine("MENU ADICIONA", false));
  EXPECT_FALSE(ExecuteLine("MENU ADICIONA \"dois\" !", false));  // added all the same
  EXPECT_EQ(TheSelectionMenu().Count(), 2);
  EXPECT_FALSE(ExecuteLine("MENU EXECUTA n l", false));  // not run: no key is read
  EXPECT_FALSE(ExecuteLine("MENU EXECUTA n l tt", false));
  EXPECT_FALSE(ExecuteLine("MENU TERMINA x", false));  // ended all the same
  EXPECT_EQ(TheSelectionMenu().Count(), 0);
  // A window as large as the numbers go is drawn and blanked like any other.
  EXPECT_TRUE(ExecuteLine("MENU CRIA -2147483648 -2147483648 2147483647 2147483647", false));
  EXPECT_TRUE(ExecuteLine("MENU ADICIONA \"um\"", false));
  EXPECT_TRUE(ExecuteLine("MENU TERMINA", false));
}

// TRANSFERE DE puts a variable's text on the clipboard, cut at its first zero byte, and TRANSFERE
// PARA copies the clipboard into a variable. 999999 bytes are accepted and 1000000 are refused,
// and the length checked is the one after the cut.
TEST_F(ConsoleCommandsTest, TransferCutsAtTheFirstZeroAndRefusesTextsTooLong) {
  // The explicit length 12 keeps the zero byte and "depois" in the string; only the five bytes
  // before the zero reach the clipboard.
  Var('a') = std::string("antes\0depois", 12);
  ASSERT_TRUE(ExecuteLine("TRANSFERE DE a", false));
  ASSERT_TRUE(ExecuteLine("transfere para b", false));
  EXPECT_EQ(Var('b'), "antes");

  Var('a') = std::string(999999, 'x');
  ASSERT_TRUE(ExecuteLine("TRANSFERE DE a", false));
  ASSERT_TRUE(ExecuteLine("TRANSFERE PARA b", false));
  EXPECT_EQ(Var('b').size(), 999999u);

  // A million bytes do not fit: the clipboard keeps what it had and the user is told.
  Var('a') = std::string(1000000, 'y');
  // Cleared first so that row 1 holds only the refusal message the next line prints.
  ConsoleClear();
  EXPECT_FALSE(ExecuteLine("TRANSFERE DE a", false));
  EXPECT_EQ(ConsoleRowText(1), "Texto grande demais para a \xE1rea de transfer\xEAncia");
  ASSERT_TRUE(ExecuteLine("TRANSFERE PARA b", false));
  EXPECT_EQ(Var('b'), std::string(999999, 'x'));
  // Cut at its zero, the same text fits.
  Var('a')[10] = '\0';
  // With a zero at index 10 the cut leaves ten y bytes, far under the limit.
  EXPECT_TRUE(ExecuteLine("TRANSFERE DE a", false));
}

// COR sets the low four bits of the text attribute and FUNDO the high four, each from its
// argument's low four bits: 14 and 1 give 0x1E, and 18 keeps 2. The expected 0x02 also shows that
// the text "$10" yields a number whose low four bits are zero.
TEST_F(ConsoleCommandsTest, ColoursTakeTheLowFourBits) {
  ASSERT_TRUE(ExecuteLine("COR 14", false));
  ASSERT_TRUE(ExecuteLine("FUNDO 1", false));
  EXPECT_EQ(ConsoleTextAttribute(), 0x1E);
  ASSERT_TRUE(ExecuteLine("COR 18", false));
  ASSERT_TRUE(ExecuteLine("FUNDO \"$10\"", false));
  EXPECT_EQ(ConsoleTextAttribute(), 0x02);
  // The fixture's SetUp clears the screen but does not reset colours, so the test puts back 15 on
  // 0 itself.
  ExecuteLine("COR 15", false);
  ExecuteLine("FUNDO 0", false);
}

// With no desktop, both LE MOUSE and the RATO TELA form succeed and store 0; seeding "?" first
// shows that the variables were really written.
TEST_F(ConsoleCommandsTest, PointerReadsZeroWithoutADesktop) {
  Var('x') = Var('y') = "?";
  ASSERT_TRUE(ExecuteLine("LE MOUSE x y", false));
  EXPECT_EQ(Var('x') + " " + Var('y'), "0 0");
  Var('x') = "?";
  ASSERT_TRUE(ExecuteLine("L\xCA RATO TELA x y", false));
  EXPECT_EQ(Var('x'), "0");
}

// Without a piped child, LE CONSOLE still succeeds and empties the variable rather than leaving
// its old text.
TEST_F(ConsoleCommandsTest, ConsoleFormReadsNothingWithoutAPipedChild) {
  Var('c') = "antigo";
  ASSERT_TRUE(ExecuteLine("LE CONSOLE c", false));
  EXPECT_EQ(Var('c'), "");
}

// A WINDOWID that is a positive decimal number fitting in 64 bits is returned as the handle. Zero,
// trailing letters, an empty value, a minus sign, a number too large, or no variable at all give
// the process id instead.
TEST(WindowHandle, WindowIdWhenItIsANumberOtherwiseTheProcess) {
  const auto pid = static_cast<uint64_t>(getpid());
  struct Case {
    const char* value;
    uint64_t handle;
  } cases[] = {
      {"4194311", 4194311}, {"0", pid}, {"12ab", pid}, {"", pid}, {"-5", pid}, {"99999999999999999999999", pid}};
  for (const Case& c : cases) {
    // Overwrite is set to 1 so each case replaces the previous case's value.
    setenv("WINDOWID", c.value, 1);
    EXPECT_EQ(platform::TerminalWindowHandle(), c.handle) << c.value;
  }
  // Removing WINDOWID also leaves no setting behind for later tests.
  unsetenv("WINDOWID");
  EXPECT_EQ(platform::TerminalWindowHandle(), pid);
}

// ParseChannel accepts optional leading blanks, a hash, exactly one digit, then a blank or the
// end. On success rest becomes the remaining text with blanks trimmed at both ends, so "  #0   x y
// " gives channel 0 and "x y". Two digits, no digit, no hash, a letter, or a letter straight after
// the digit are refused.
TEST(ParseChannel, HashAndOneDigitThenABlank) {
  struct Case {
    const char* text;
    int channel;  // -1: refused
    const char* rest;
  } cases[] = {{"#1", 1, ""},     {"  #0   x y ", 0, "x y"},
               {"#9\tl", 9, "l"}, {"#12", -1, ""},
               {"#", -1, ""},     {"1", -1, ""},
               {"#a", -1, ""},    {"#1l", -1, ""}};
  for (const Case& c : cases) {
    std::string rest = c.text;
    // For refused cases only the return value is checked; channel and rest are not inspected.
    int channel = -1;
    EXPECT_EQ(ParseChannel(rest, channel), c.channel >= 0) << c.text;
    if (c.channel >= 0) {
      EXPECT_EQ(channel, c.channel) << c.text;
      EXPECT_EQ(rest, c.rest) << c.text;
    }
  }
}

// ReadLine returns 0 and fills the line for each line ended by CR LF or LF. Once the data runs out
// it returns kEndOfInput with an empty line, as often as it is called again.
TEST(TextFile, LinesEndsAndStatus) {
  test::TempHome home;
  const std::string dir = home.dir();
  // The length 14 is given so that the zero byte and the x after it are written too.
  test::TempHome::WriteFile(dir + "/misto.txt", std::string("a\r\nb\n\r\nc\rd\n\xE7\0x", 14));
  auto in = OpenTextFile(dir + "/misto.txt", false);
  ASSERT_TRUE(in);
  std::string line;
  // A lone CR stays in the line; a zero byte is an ordinary byte of it.
  for (const std::string& want :
       {std::string("a"), std::string("b"), std::string(), std::string("c\rd"), std::string("\xE7\0x", 3)}) {
    // The last line has no ending at all and still comes back with 0.
    EXPECT_EQ(in->ReadLine(line), 0);
    EXPECT_EQ(line, want);
  }
  EXPECT_EQ(in->ReadLine(line), kEndOfInput);
  EXPECT_EQ(line, "");
  EXPECT_EQ(in->ReadLine(line), kEndOfInput);
  // A file open for reading cannot be written.
  EXPECT_NE(in->Write("x", true), 0);
  EXPECT_TRUE(in->Close());

  // Directories and missing files do not open; append creates, with backslashes as separators.
  EXPECT_FALSE(OpenTextFile(dir, false));
  EXPECT_FALSE(OpenTextFile(dir, true));
  EXPECT_FALSE(OpenTextFile(dir + "/falta.txt", false));
  ASSERT_EQ(mkfifo((dir + "/fila").c_str(), 0600), 0);
  EXPECT_FALSE(OpenTextFile(dir + "/fila", false));  // would wait for a writer forever
  EXPECT_FALSE(OpenTextFile(dir + "/fila", true));
  // Backslashes are taken as path separators, so appending under a directory that does not exist
  // fails here.
  EXPECT_FALSE(OpenTextFile(dir + "\\nao\\existe.txt", true));
  // The name is stored with its backslash as a slash and its Latin-1 byte in UTF-8 form, which is
  // the path ReadFile uses below.
  auto out = OpenTextFile(dir + "\\novo \xE9.txt", true);
  ASSERT_TRUE(out);
  EXPECT_NE(out->ReadLine(line), kEndOfInput);  // an error, not the end
  // Write's second argument ends the line: "um" without it, then an empty text with it, leave
  // exactly "um" followed by CR LF in the file.
  EXPECT_EQ(out->Write("um", false), 0);
  EXPECT_EQ(out->Write("", true), 0);
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(test::TempHome::ReadFile(dir + "/novo \xC3\xA9.txt"), "um\r\n");

  // More than the buffer holds fails at once; what stayed buffered fails at the close.
  auto full = OpenTextFile("/dev/full", true);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Write(std::string(100000, 'x'), true), ENOSPC);
  EXPECT_EQ(full->Write("pouco", true), 0);
  EXPECT_FALSE(full->Close());
}

// WildcardMatch ignores case, Latin-1 accented letters included. A "*.*" pattern also matches a
// name with no dot, "a.*" matches "a", and "*." matches only names without a dot. Square brackets
// are plain characters, an empty pattern matches nothing, and "**" matches the empty name. The
// last case checks that a long run of b bytes, none of them an a, fails.
TEST(WildcardMatch, AsTheDesktopSearchMatches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "qualquer.coisa", true},
      {"*.txt", "NOTAS.TXT", true},
      {"*.txt", "notas.txt.bak", false},
      {"*.*", "leia-me", true},
      {"*.*", "a.b", true},
      {"a.*", "a", true},
      {"a.*", "ab", false},
      {"*.", "leia-me", true},
      {"*.", "a.b", false},
      {"not?s.txt", "notas.txt", true},
      {"not?s.txt", "nots.txt", false},
      {"?", "", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"\xC7*",
       "\xE7"
       "a",
       true},
      {"[a].txt", "[a].txt", true},
      {"[a].txt", "a.txt", false},
      {"", "x", false},
      {"**", "", true},
      {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Reads that speak or stay silent, the hidden password and the final wait for speech.
class ConsoleReadTest : public test::TypedKeysTest {
 protected:
  // Counts the recorded trace events of one kind, such as "say" or "sound", so a test can see how
  // many a line added.
  int Count(const char* kind) {
    const auto events = TraceEvents();
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == kind; }));
  }
};

// The two keys are read in order: LE MUDO takes "a" and adds no sound event, while the plain LE
// takes "b" and adds one. The writes likewise add a say event only without MUDO.
TEST_F(ConsoleReadTest, MuteFormsNeitherSpeakTheTextNorTheKey) {
  WithKeys("ab", [&] {
    ASSERT_TRUE(ExecuteLine("ESCREVE MUDO \"calado\"", false));
    EXPECT_EQ(Count("say"), 0);
    ASSERT_TRUE(ExecuteLine("ESCREVE \"falado\"", false));
    EXPECT_EQ(Count("say"), 1);
    ASSERT_TRUE(ExecuteLine("LE MUDO o &", false));
    EXPECT_EQ(Count("sound"), 0);
    EXPECT_EQ(Var('o'), "a");
    ASSERT_TRUE(ExecuteLine("LE o &", false));
    EXPECT_EQ(Count("sound"), 1);
    EXPECT_EQ(Var('o'), "b");
  });
}

// A start position of 2147483647 with a single item does not fail; after PgDn and Enter, n holds
// 2, l holds "#13", and t is left empty.
TEST_F(ConsoleReadTest, MenuStartedFarBeyondItsItemsPagesToTheEnd) {
  WithKeys("{PgDn}{Enter}", [&] {
    ASSERT_TRUE(ExecuteLine("MENU CRIA 1 1 40 5", false));
    ASSERT_TRUE(ExecuteLine("MENU ADICIONA \"um\"", false));
    Var('n') = "2147483647";
    ASSERT_TRUE(ExecuteLine("MENU EXECUTA n l t", false));
    EXPECT_EQ(Var('n') + " " + Var('l') + " [" + Var('t') + "]", "2 #13 []");
  });
}

// LE SENHA writes each typed character in attribute 0x00 at the cursor cells, then restores the
// attribute that was current before the read.
TEST_F(ConsoleReadTest, PasswordIsTypedBlackOnBlack) {
  WithKeys("ab{Enter}", [&] {
    ConsoleGoTo(1, 3);
    const uint8_t before = ConsoleTextAttribute();
    ASSERT_TRUE(ExecuteLine("LE SENHA s", false));
    EXPECT_EQ(Var('s'), "ab");
    EXPECT_EQ(ConsoleCellCharacter(1, 3), 'a');
    EXPECT_EQ(ConsoleCellAttribute(1, 3), 0x00);
    EXPECT_EQ(ConsoleCellAttribute(2, 3), 0x00);
    EXPECT_EQ(ConsoleTextAttribute(), before);
  });
}

// The long sentence makes ESCREVE wait for speech, and the typed key ends that wait without being
// consumed, so the following LE MUDO still reads "x".
TEST_F(ConsoleReadTest, AKeyEndsTheWaitForSpeechAndStaysForTheNextReader) {
  WithKeys("x", [&] {
    ASSERT_TRUE(ExecuteLine("ESCREVE \"uma frase bem comprida para falar devagar\"", false));
    ASSERT_TRUE(ExecuteLine("LE MUDO k &", false));
    EXPECT_EQ(Var('k'), "x");
  });
}

}  // namespace
}  // namespace tirel
