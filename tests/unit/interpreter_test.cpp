#include "interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "console/console.h"
#include "test_env.h"

namespace tirel {
namespace {

class ExecuteLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleEnsureWindow();
    ConsoleClear();
  }
  void TearDown() override { ExecuteLine("DEBUG N", false); }
  test::TempHome home_;
};

TEST_F(ExecuteLineTest, BlankCommentAndLabelLinesDoNothing) {
  for (const char* line : {"", "   \t ", "*Procedimentos;", "   * comentário", "@inicia", "  @fim"}) {
    EXPECT_TRUE(ExecuteLine(line, false)) << line;
    EXPECT_FALSE(ErrorFlag());
  }
  EXPECT_EQ(ConsoleRowText(1), "");
}

TEST_F(ExecuteLineTest, CommandWordIgnoresLetterCaseAndEndsAtTheFirstSpace) {
  EXPECT_TRUE(ExecuteLine("debug", false));
  EXPECT_TRUE(ExecuteLine("Debug -", false));
  EXPECT_TRUE(ExecuteLine("  DEBUG   N  ", false));
  EXPECT_EQ(ConsoleRowText(1), "Debug ligado");
  EXPECT_EQ(ConsoleRowText(2), "DEBUG -");  // the trace echo
  EXPECT_EQ(ConsoleRowText(3), "Debug desligado");
  EXPECT_EQ(ConsoleRowText(4), "Debug desligado");
  // Only a space (not a tab or a quote) ends the word.
  EXPECT_FALSE(ExecuteLine("escreve\"ola\"", false));
  EXPECT_TRUE(ErrorFlag());
  EXPECT_EQ(ConsoleRowText(5), "Comando inv\xE1lido: ESCREVE\"OLA\"");
  EXPECT_FALSE(ExecuteLine("debug\tx", false));
  EXPECT_EQ(ConsoleRowText(6), "Comando inv\xE1lido: DEBUGX");  // a tab is not drawn
}

TEST_F(ExecuteLineTest, DebugArgumentsAndTheEcho) {
  struct Case {
    const char* line;
    bool traceOn;
  } cases[] = {{"DEBUG", true}, {"DEBUG -", false}, {"DEBUG sim", true}, {"DEBUG N", false},
               {"DEBUG n", true}, {"DEBUG Nao", false}, {"DEBUG 0", true}};
  for (const auto& c : cases) {
    EXPECT_TRUE(ExecuteLine(c.line, false));
    EXPECT_EQ(TraceFlag(), c.traceOn) << c.line;
  }
  ConsoleClear();
  // With the trace on, each dispatched line is echoed first: word, one space, trimmed arguments.
  ExecuteLine("debug   N   ", false);
  EXPECT_EQ(ConsoleRowText(1), "DEBUG N");
  EXPECT_EQ(ConsoleRowText(2), "Debug desligado");
}

TEST_F(ExecuteLineTest, OneLineModeRefusesBlockWordsSilently) {
  for (const char* line : {"fim", "FIM SE", "senao", "SEN\xC3O", "sen\xE3o x", "enquanto a = 1", "repete"}) {
    ConsoleClear();
    EXPECT_FALSE(ExecuteLine(line, true)) << line;
    EXPECT_TRUE(ErrorFlag());
    EXPECT_EQ(ConsoleRowText(1), "") << line;
  }
  EXPECT_TRUE(ExecuteLine("debug N", true));
  EXPECT_FALSE(ErrorFlag());
  // Outside one-line mode the same words are ordinary lookups.
  EXPECT_FALSE(ExecuteLine("fimx", true));
  EXPECT_EQ(ConsoleRowText(1), "Debug desligado");
}

TEST_F(ExecuteLineTest, LatinOneUpperCasingFindsAccentedWords) {
  // "título" reaches the table as TÍTULO; a message names the word as it was cut from the line.
  EXPECT_TRUE(ExecuteLine("t\xEDtulo \"x\"", false));
  EXPECT_FALSE(ExecuteLine("l\xEA #1", false));  // found: the channel is not open
  EXPECT_EQ(ConsoleRowText(1), "Erro no processamento de arquivo");
  ConsoleClear();
  EXPECT_FALSE(ExecuteLine("m\xED" "dia x", false));
  EXPECT_EQ(ConsoleRowText(1), "Comando inv\xE1lido: M\xED" "DIA");
}

TEST(ScriptStore, RefusesLinesBeyondTheLimit) {
  test::TempHome home;
  ConsoleEnsureWindow();
  EXPECT_TRUE(InterpreterAddLine("* a", 1));
  EXPECT_TRUE(InterpreterAddLine("* b", kMaxScriptLines));
  EXPECT_EQ(LineCount(), kMaxScriptLines);
  EXPECT_EQ(ScriptLine(kMaxScriptLines), "* b");
  EXPECT_FALSE(InterpreterAddLine("* c", kMaxScriptLines + 1));
  EXPECT_FALSE(InterpreterAddLine("* c", 0));
  EXPECT_EQ(ScriptLine(kMaxScriptLines + 1), "");
  InterpreterReset();
  EXPECT_EQ(LineCount(), 0);
}

}  // namespace
}  // namespace tirel
