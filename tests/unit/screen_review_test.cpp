#include "console/screen_review.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/clipboard.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/trace.h"
#include "test_env.h"

namespace tirel {
namespace {

using V = std::vector<std::string>;

// Every beep discards the keys typed ahead, so the keys must come while the mode waits for them:
// each case runs in a fresh process of this binary whose headless front end types them one by one
// through a key script, a long pause before each.
struct Cell {
  int column, row, colour;
  std::string text;
};

std::string Encode(const std::vector<Cell>& grid) {
  std::string out;
  for (const auto& c : grid)
    out += std::to_string(c.column) + " " + std::to_string(c.row) + " " + std::to_string(c.colour) + " " +
           c.text + "\n";
  return out;
}

std::vector<Cell> Decode(const std::string& text) {
  std::vector<Cell> grid;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Cell c;
    fields >> c.column >> c.row >> c.colour;
    fields.get();
    std::getline(fields, c.text);
    grid.push_back(c);
  }
  return grid;
}

std::vector<std::string> Screen() {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) {
    std::string row;
    for (int c = 1; c <= 80; ++c) row += static_cast<char>(ConsoleCellCharacter(c, r));
    rows.push_back(row);
  }
  return rows;
}

// The review process itself: draws the grid, runs the mode and checks that the grid and the
// cursor are as found. Only run by ScreenReviewTest, never on its own.
TEST(ScreenReviewProcess, DISABLED_Run) {
  const char* grid = getenv("REVIEW_GRID");
  ASSERT_NE(grid, nullptr);
  ConsoleEnsureWindow();
  SpeechInit(0, "");
  ConsoleClear();
  for (const auto& c : Decode(grid)) {
    ConsoleSetTextColour(c.colour);
    ConsoleGoTo(c.column, c.row);
    ConsoleWrite(c.text.data(), c.text.size());
  }
  ConsoleSetTextColour(7);
  int column = 1, row = 1;
  sscanf(getenv("REVIEW_AT"), "%d %d", &column, &row);
  ConsoleGoTo(column, row);
  auto before = Screen();
  ScreenReview();
  if (getenv("REVIEW_TWICE")) ScreenReview();
  EXPECT_EQ(ConsoleColumn(), column);
  EXPECT_EQ(ConsoleRow(), row);
  EXPECT_EQ(Screen(), before);
  std::ofstream(getenv("REVIEW_CLIP")) << ClipboardGet(4096);
  std::ofstream(getenv("REVIEW_SCREEN")) << [&] {
    std::string all;
    for (const auto& r : before) all += r + "\r\n";
    return all;
  }();
}

class ScreenReviewTest : public ::testing::Test {
 protected:
  // keys: key-script items ("a", "{F1}", "{Ctrl+k}"). Returns what was heard between the entry
  // beep and the two exit beeps.
  V Review(const std::vector<Cell>& grid, int column, int row, const std::vector<std::string>& keys) {
    std::string script;
    for (const auto& k : keys) script += "{Wait 1000000}" + k;
    std::string trace = home_.dir() + "/trace", clip = home_.dir() + "/clip";
    std::string exe = std::filesystem::read_symlink("/proc/self/exe");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TIREL_KEYS", script.c_str(), 1);
      unsetenv("DISPLAY");  // the copy stays in the process, away from a desktop's clipboard
      unsetenv("WAYLAND_DISPLAY");
      setenv("TIREL_TRACE", trace.c_str(), 1);
      setenv("REVIEW_GRID", Encode(grid).c_str(), 1);
      setenv("REVIEW_AT", (std::to_string(column) + " " + std::to_string(row)).c_str(), 1);
      setenv("REVIEW_CLIP", clip.c_str(), 1);
      setenv("REVIEW_SCREEN", (home_.dir() + "/screen").c_str(), 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      execl(exe.c_str(), exe.c_str(), "--gtest_filter=ScreenReviewProcess.DISABLED_Run",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the review process failed: " << status;
    clip_ = test::TempHome::ReadFile(clip);
    screen_ = test::TempHome::ReadFile(home_.dir() + "/screen");
    V heard = Events(test::TempHome::ReadFile(trace));
    std::filesystem::remove(trace);
    V inner;
    if (heard.size() >= 3 && heard.front() == "B" && heard[heard.size() - 1] == "B" &&
        heard[heard.size() - 2] == "B")
      inner.assign(heard.begin() + 1, heard.end() - 2);
    else
      ADD_FAILURE() << "no entry and exit beeps";
    return inner;
  }
  // say:TEXT for Speak, B and s for the boundary and short beeps, other sounds by file name
  // (recorded characters: _NN). What Speak itself plays (synthesis, recorded digits and signs) is
  // left out: it follows its say line up to the next beep.
  static V Events(const std::string& all) {
    V out;
    bool speaking = false;
    size_t pos = 0;
    while (pos < all.size()) {
      size_t nl = all.find('\n', pos);
      std::string line = all.substr(pos, nl - pos);
      pos = nl + 1;
      if (line.rfind("say\t", 0) == 0) {
        out.push_back("say:" + line.substr(4));
        speaking = line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ", 4) !=
                   std::string::npos;
      } else if (line.rfind("sound\t", 0) == 0) {
        std::string d = line.substr(6);
        if (d == "beep-boundary") d = "B";
        if (d == "beep-short") d = "s";
        if (size_t at = d.find_last_of("\\/"); at != std::string::npos) d = d.substr(at + 1);
        if (d.size() > 4 && d.substr(d.size() - 4) == ".wav") d.resize(d.size() - 4);
        if (d == "B" || d == "s")
          speaking = false;
        else if (speaking || d == "synth")
          continue;
        out.push_back(d);
      } else if (line.rfind("clip\t", 0) == 0) {
        out.push_back("clip");
      }
    }
    return out;
  }
  test::TempHome home_;
  std::string clip_, screen_;
};

TEST_F(ScreenReviewTest, EscAtOnceGivesThreeBoundaryBeepsAndPutsTheCursorBack) {
  EXPECT_EQ(Review({{1, 3, 7, "texto qualquer"}}, 7, 3, {"{Esc}"}), V{});
}

TEST_F(ScreenReviewTest, MovesAgainstTheEdgesBeep) {
  std::vector<Cell> grid = {{80, 1, 7, "X"}};
  struct Case {
    const char* name;
    int column, row;
    std::vector<std::string> keys;
    V heard;
  } cases[] = {
      {"Left at column 1", 1, 4, {"{Left}", "{Ctrl+k}"}, {"B", "B", "say:4 1"}},
      {"Backspace at column 1", 1, 4, {"{Backspace}"}, {"B", "B"}},
      {"Up on row 1", 5, 1, {"{Up}", "{Ctrl+k}"}, {"B", "say:1 1"}},
      {"Down on row 25", 5, 25, {"{Down}", "{Ctrl+k}"}, {"s", "B", "say:25 1"}},
      {"Right past column 80", 80, 1, {"{Right}", "{Right}", "{Ctrl+k}"}, {"_88", "_32", "B", "say:1 80"}},
      {"Enter below row 25", 5, 25, {"{Enter}", "{Ctrl+k}"}, {"s", "B", "say:25 1"}},
      {"Home then Left", 9, 1, {"{Home}", "{Left}"}, {"B", "B"}},
      {"End of a blank row", 9, 2, {"{End}", "{Ctrl+k}"}, {"say:2 1"}},
      {"a key without a command", 9, 2, {"{F12}", "%"}, {"B", "s", "B", "B", "s", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto keys = c.keys;
    keys.push_back("{Esc}");
    EXPECT_EQ(Review(grid, c.column, c.row, keys), c.heard);
  }
}

TEST_F(ScreenReviewTest, WordsAreSpelledSpokenOrSummedUp) {
  EXPECT_EQ(Review({{1, 2, 7, "RTL Rua 2024 ---------- fim"}}, 1, 2, {"{F1}", "{F1}", "{F1}", "{F1}", "{Ctrl+k}", "{Esc}"}),
            (V{"_82", "_84", "_76", "say:Rua", "say:2024", "say:---", "s", "s", "s", "say:2 24"}));
  // A word starting in column 80 is read; F1 there leaves the cursor past the row's end.
  EXPECT_EQ(Review({{80, 3, 7, "k"}, {1, 3, 7, "ab"}}, 78, 3, {"{F1}", "{Ctrl+k}", "{Esc}"}),
            (V{"say:k", "s", "say:3 81"}));
}

TEST_F(ScreenReviewTest, ReadingTheScreenGoesOnPastAWordEndingInColumn80) {
  V heard = Review({{77, 5, 7, "casa"}, {1, 6, 7, "sol e mar"}}, 1, 5, {"t", "t", "{Ctrl+k}", "{Esc}"});
  V expected = {"s", "s", "s", "s", "say:casa", "s", "say:sol", "say:e", "say:mar"};
  for (int r = 6; r <= 25; ++r) expected.push_back("s");
  expected.push_back("say:25 1");  // left on the last row, past its (absent) text
  EXPECT_EQ(heard, expected);
}

TEST_F(ScreenReviewTest, AKeyTypedDuringReadingEndsItInItsRow) {
  std::vector<Cell> grid;
  for (int r = 1; r <= 25; ++r) grid.push_back({1, r, 7, "uma linha"});
  // The key comes two seconds into the reading, which takes longer than that.
  V heard = Review(grid, 1, 1, {"t", "t", "{Wait 2000}{Ctrl+k}", "{Esc}"});
  ASSERT_FALSE(heard.empty());
  std::string where = heard.back();
  int rowsDone = 0;
  for (const auto& e : heard) rowsDone += e == "s";
  ASSERT_GE(rowsDone, 1);
  ASSERT_LT(rowsDone, 24);
  // The cursor stays in the row being read, past its text.
  EXPECT_EQ(where, "say:" + std::to_string(rowsDone + 1) + " 10");
}

TEST_F(ScreenReviewTest, RangesOfTheTwoKeyCommands) {
  std::vector<Cell> grid = {{1, 9, 7, "um dois tres"}, {1, 10, 7, "quatro"}};
  struct Case {
    std::vector<std::string> keys;
    int column;
    V heard;
  } cases[] = {
      {{"i", "l"}, 1, {"B"}},  // nothing before column 1
      {{"I", "l", "{Ctrl+k}"}, 4, {"say:um", "s", "say:9 4"}},
      {{"i", "c"}, 5, {"say:um", "say:dois", "s"}},  // through the review column
      {{"f", "l"}, 4, {"say:dois", "say:tres", "s"}},
      {{"{Space}"}, 6, {"say:um", "say:dois", "say:tres", "s"}},
      {{"f", "t", "{Ctrl+k}"}, 9,
       {"say:tres", "s", "say:quatro", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s",
        "s", "say:25 1"}},
      {{"l", "x"}, 4, {"B", "s", "B"}},
      {{"q"}, 4, {"B", "s", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys[0] + c.keys[1 % c.keys.size()]);
    auto keys = c.keys;
    keys.push_back("{Esc}");
    EXPECT_EQ(Review(grid, c.column, 9, keys), c.heard);
  }
}

TEST_F(ScreenReviewTest, FieldsEndAtSeparatorsAndColourChanges) {
  std::vector<Cell> grid = {{1, 12, 7, "Nome: Ana"}, {10, 12, 14, "Silva"}, {15, 12, 7, " fim"}};
  // Tab on the separator moves one column right; TC there is an empty field. A word is read whole
  // even where the field's colour ends inside it.
  EXPECT_EQ(Review(grid, 5, 12, {"{Tab}", "{Ctrl+k}", "t", "c", "{Esc}"}),
            (V{"s", "say:12 6", "say:AnaSilva", "s"}));
  EXPECT_EQ(Review(grid, 5, 12, {"t", "c", "{Esc}"}), (V{"B"}));
  // Ctrl+F1 reads the field of the colour under the cursor only.
  EXPECT_EQ(Review(grid, 11, 12, {"{Ctrl+F1}", "{Esc}"}), (V{"say:Silva", "s"}));
  // Tab from the coloured field skips the first cell after it; the last field of the row leads to
  // just past the row's text.
  EXPECT_EQ(Review(grid, 11, 12, {"{Tab}", "{Ctrl+k}", "{Tab}", "{Ctrl+k}", "{Esc}"}),
            (V{"s", "say:12 16", "s", "say:12 20"}));
  // Shift+Tab goes to two before the field's start; at the row's start the range rule stops it.
  EXPECT_EQ(Review(grid, 16, 12, {"{Shift+Tab}", "{Ctrl+k}", "{Shift+Tab}", "{Ctrl+k}", "{Esc}"}),
            (V{"s", "say:12 13", "s", "say:12 8"}));
  EXPECT_EQ(Review(grid, 3, 12, {"{Shift+Tab}", "{Ctrl+k}", "{Esc}"}), (V{"s", "B", "say:12 1"}));
}

TEST_F(ScreenReviewTest, WordAndLetterMoves) {
  std::vector<Cell> grid = {{3, 4, 7, "bom dia"}, {1, 20, 7, "fim."}};
  EXPECT_EQ(Review(grid, 3, 4, {"{Ctrl+Right}", "{Ctrl+k}", "{Ctrl+Right}", "{Ctrl+k}", "{Ctrl+Left}",
                                "{Ctrl+k}", "{Ctrl+Left}", "{Ctrl+Left}", "{Esc}"}),
            (V{"s", "say:4 7", "B", "say:4 10", "s", "say:4 7", "s", "B"}));
  EXPECT_EQ(Review(grid, 40, 10, {"{Ctrl+PgDn}", "{Ctrl+k}", "{Ctrl+PgUp}", "{Ctrl+k}", "{Esc}"}),
            (V{"say:fim", "say:.", "s", "say:20 3", "say:bom", "say:dia", "s", "say:4 3"}));
}

TEST_F(ScreenReviewTest, SearchMovesOnAndIsKeptForTheProcess) {
  std::vector<Cell> grid = {{1, 3, 7, "abc xyz"}, {1, 8, 7, "o xyz e xyz"}};
  EXPECT_EQ(Review(grid, 1, 1, {"{F5}", "x", "y", "z", "{Enter}", "{Ctrl+k}", "{Ctrl+F5}", "{Ctrl+k}",
                                "{Ctrl+F5}", "{Ctrl+k}", "{Ctrl+F5}", "{Ctrl+k}", "{Esc}"}),
            (V{"say:Qual texto", "_120", "_121", "_122", "s", "say:3 5", "s", "say:8 3", "s", "say:8 9", "B", "B",
               "say:8 9"}));
  // Backspace deletes what was typed, Esc keeps the rest as the text; entering again finds it.
  setenv("REVIEW_TWICE", "1", 1);
  EXPECT_EQ(Review(grid, 1, 1, {"{F5}", "x", "q", "{Backspace}", "{Esc}", "{Esc}", "{Ctrl+F5}", "{Ctrl+k}", "{Esc}"}),
            (V{"say:Qual texto", "_120", "_113", "_DEL", "_113", "B", "B", "B", "s", "say:3 5"}));
  unsetenv("REVIEW_TWICE");
  EXPECT_EQ(Review(grid, 1, 1, {"{F5}", "{Enter}", "{Esc}"}), (V{"say:Qual texto", "B", "B"}));
}

TEST_F(ScreenReviewTest, GoToATypedRowAndColumn) {
  EXPECT_EQ(Review({}, 1, 1, {"{F6}", "0", "5", "1", "2", "{Ctrl+k}", "{Esc}"}),
            (V{"say:Entre linha e coluna", "_48", "_53", "_49", "_50", "say:5 12"}));
  EXPECT_EQ(Review({}, 3, 4, {"{F6}", "1", "2", "a", "{Ctrl+k}", "{Esc}"}),
            (V{"say:Entre linha e coluna", "_49", "_50", "B", "B", "say:4 3"}));
  EXPECT_EQ(Review({}, 3, 4, {"{F6}", "3", "0", "9", "9", "{Ctrl+k}", "{Esc}"}),
            (V{"say:Entre linha e coluna", "_51", "_48", "_57", "_57", "B", "B", "say:25 80"}));
}

TEST_F(ScreenReviewTest, CtrlCCopiesTheWholeScreen) {
  EXPECT_EQ(Review({{1, 1, 7, "primeira"}, {75, 25, 7, "ultima"}}, 1, 1, {"{Ctrl+c}", "{Esc}"}), V{"clip"});
  ASSERT_EQ(screen_.size(), 2050u);
  EXPECT_EQ(clip_, screen_);
  EXPECT_EQ(clip_.substr(0, 10), "primeira  ");
  EXPECT_EQ(clip_.substr(2050 - 8), "ultima\r\n");
}

}  // namespace
}  // namespace tirel
