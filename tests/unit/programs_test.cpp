// Starting other programs: the split of a program line, the parameter words, the ampersands,
// what is started for a name, process names, and the piped child.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "interpreter/cmd_programs.h"
#include "platform/process.h"
#include "platform/process_list.h"
#include "system/launch.h"
#include "test_env.h"

namespace tirel {
namespace {

using Words = std::vector<std::string>;

// An opening quote takes the program up to the closing quote and trims the rest. An unclosed quote
// makes all the rest the program. An unquoted program ends at the first blank, and its parameters
// keep their blanks.
TEST(ProgramLine, QuotedProgramAndPlainProgram) {
  struct Case {
    std::string value, program, parameters;
  } cases[] = {
      {"\"C:\\Arquivos de Programas\\x.exe\"   -a  b  ", "C:\\Arquivos de Programas\\x.exe", "-a  b"},
      {"\"sem fim de aspas -a", "sem fim de aspas -a", ""},
      {"\"\"", "", ""},
      {"wget  -q  url ", "wget", " -q  url "},  // untrimmed after the first blank
      {"notepad", "notepad", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const ProgramLine line = SplitProgramLine(c.value);
    EXPECT_EQ(line.program, c.program) << c.value;
    EXPECT_EQ(line.parameters, c.parameters) << c.value;
  }
}

// Blanks and tabs separate words, and single or double quotes group even mid-word and are dropped.
// For example, "tr\"e s\"" becomes "tre s". An empty pair gives an empty word, backslashes stay
// literal and an unclosed quote runs to the end.
TEST(ProgramLine, ParameterWords) {
  struct Case {
    std::string parameters;
    Words words;
  } cases[] = {
      {"-c 'echo hello; read x'", {"-c", "echo hello; read x"}},
      {"  a   b\t", {"a", "b"}},
      {"\"um dois\" tr\"e s\"", {"um dois", "tre s"}},
      {"'' x", {"", "x"}},
      {"C:\\dir\\f.txt", {"C:\\dir\\f.txt"}},
      {"'sem fim", {"sem fim"}},
      {"a\xE7\xE3o", {"a\xC3\xA7\xC3\xA3o"}},  // Windows-1252 in, UTF-8 out
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitParameters(c.parameters), c.words) << c.parameters;
}

// Ampersands are counted from the end, skipping blanks between and before them, and stripped. For
// example, "\"a\" & &" leaves "\"a\"" and returns 2. An ampersand inside quotes is not at the end,
// so it counts zero.
TEST(ProgramLine, AmpersandsCountedFromTheEnd) {
  struct Case {
    std::string text, rest;
    int count;
  } cases[] = {
      {"\"a\"", "\"a\"", 0}, {"\"a\" &", "\"a\"", 1},     {"\"a\"&&", "\"a\"", 2},
      {"\"a\" & &", "\"a\"", 2}, {"\"a\" &&&", "\"a\"", 3}, {"\"a\"&&&&", "\"a\"", 4},
      {"\"a&\"", "\"a&\"", 0}, {"&", "", 1},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TakeTrailingAmpersands(text), c.count) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

// The wanted text is trimmed and compared without case to the short name, the path's file name or
// the full path. Only a whole trailing ".exe" is ignored, so ".ex" fails and ".exe" alone leaves
// nothing to match. The short name of longName is the Linux 15-character cut; the full name
// matches through the path.
TEST(ProcessNames, MatchesNameFileNameOrPathWithoutCase) {
  const platform::ProcessNames wget{"wget", "/usr/bin/wget"};
  const platform::ProcessNames longName{"programa-de-nom", "/opt/p/programa-de-nome-longo"};
  struct Case {
    std::string wanted;
    const platform::ProcessNames& process;
    bool match;
  } cases[] = {
      {"wget", wget, true},        {"WGET.EXE", wget, true},   {" Wget ", wget, true},
      {"/usr/bin/wget", wget, true}, {"wge", wget, false},    {"wget.ex", wget, false},
      {".exe", wget, false},       {"", wget, false},
      {"programa-de-nome-longo", longName, true}, {"programa-de-nom", longName, true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ProcessNameMatches(c.wanted, c.process), c.match) << c.wanted;
}

TEST(ProcessNames, FindsARunningProcess) {
  // These expect the test binary itself, named unit_tests, to be running.
  EXPECT_TRUE(platform::ProcessRunning("UNIT_TESTS"));
  EXPECT_TRUE(platform::ProcessRunning("unit_tests.exe"));
  EXPECT_FALSE(platform::ProcessRunning("nenhum-programa-assim"));
}

// A child of ours under a name of its own; running (until killed) or ended and not reaped.
pid_t ChildNamed(const char* name, bool ends, uid_t user = 0) {
  // The child renames itself (Linux keeps at most 15 characters) and may drop to another user,
  // exiting 1 if refused. It then either ends at once or sleeps in pause until a signal. The
  // caller must reap it.
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_NAME, name);
    if (user != 0 && setuid(user) != 0) _exit(1);
    if (!ends) pause();
    _exit(0);
  }
  return pid;
}

char StateOf(pid_t pid) {
  std::string stat = test::TempHome::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The state letter is two characters past the last ')', because the name in parentheses may
  // itself hold ')' or blanks. If there is no ')' or the text is too short, as when nothing was
  // read, the result is '?'.
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

bool BecomesZombie(pid_t pid) {
  // 500 tries of 10 ms give about 5 s.
  for (int i = 0; i < 500 && StateOf(pid) != 'Z'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return StateOf(pid) == 'Z';
}

TEST(ProcessNames, AnEndedProgramIsNotRunningBeforeItIsReaped) {
  const pid_t zombie = ChildNamed("tirel-zumbi", true);
  ASSERT_TRUE(BecomesZombie(zombie));
  // A zombie still has its /proc entry, so this checks that ProcessRunning skips ended processes;
  // the reap comes only afterwards.
  EXPECT_FALSE(platform::ProcessRunning("tirel-zumbi"));
  waitpid(zombie, nullptr, 0);

  const pid_t alive = ChildNamed("tirel-vivo", false);
  // The child may not have renamed itself yet, so the check is polled.
  for (int i = 0; i < 500 && !platform::ProcessRunning("tirel-vivo"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(platform::ProcessRunning("tirel-vivo"));
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
}

TEST(ProcessNames, AnotherUsersProgramIsNotOurs) {
  if (getuid() != 0) GTEST_SKIP() << "only root can start a program as another user";
  constexpr uid_t kNobody = 65534;
  const pid_t other = ChildNamed("tirel-alheio", false, kNobody);
  // Waits until the child's uid has changed, so the check runs after setuid and not while the
  // child is still ours.
  for (int i = 0; i < 500 && test::TempHome::ReadFile("/proc/" + std::to_string(other) + "/status").find(
                                 "Uid:\t65534") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // 'S' shows the child is alive, sleeping in pause, yet it is not reported.
  EXPECT_EQ(StateOf(other), 'S');
  EXPECT_FALSE(platform::ProcessRunning("tirel-alheio"));
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

// A program started in the background that has ended is reaped by the pump, whatever waits.
TEST(StartedPrograms, ThePumpReapsThoseThatEnded) {
  ConsoleEnsureWindow();
  test::TempHome home;
  const std::string file = home.dir() + "/pid.txt";
  // SpawnBackground gives no pid, so the shell writes its own ($$) to the file.
  ASSERT_TRUE(platform::SpawnBackground({"sh", "-c", "echo $$ > " + file}, platform::ChildStreams::Hidden));
  std::string text;
  // Waiting for the newline ensures the whole pid was written before stoi reads it.
  for (int i = 0; i < 500 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = test::TempHome::ReadFile(file);
  }
  const pid_t child = std::stoi(text);
  ASSERT_TRUE(BecomesZombie(child));
  ConsolePumpMessages();
  // Once reaped, the /proc entry is gone and StateOf gives '?'.
  EXPECT_EQ(StateOf(child), '?');
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // Relative names such as tool.sh resolve inside the temporary home.
    std::filesystem::current_path(home_.dir());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  test::TempHome home_;
  std::filesystem::path old_;
};

// An executable in the current directory gets "./", and a name in PATH runs with its parameters
// split. A trailing ".exe" is dropped without changing case, so "SH.EXE" finds nothing. Other
// files, directories and URLs go to xdg-open without parameters, with backslashes turned to
// slashes. Unknown names, missing paths and blanks give an empty argv.
TEST_F(LaunchTest, WhatIsStartedForAName) {
  test::TempHome::WriteFile(home_.dir() + "/tool.sh", "#!/bin/sh\n");
  // Without the execute bit, tool.sh would go to xdg-open like nota.txt.
  chmod("tool.sh", 0755);
  test::TempHome::WriteFile(home_.dir() + "/nota.txt", "x");
  std::filesystem::create_directory("pasta com espaco");
  struct Case {
    std::string program, parameters;
    Words argv;
  } cases[] = {
      {"tool.sh", "a 'b c'", {"./tool.sh", "a", "b c"}},
      {"sh", "-c 'echo hello'", {"sh", "-c", "echo hello"}},
      {"SH.EXE", "", {}},  // no "SH" in PATH: names keep their case
      {"sh.exe", "-c x", {"sh", "-c", "x"}},
      {"nota.txt", "ignorado", {"xdg-open", "nota.txt"}},
      {"pasta com espaco", "", {"xdg-open", "pasta com espaco"}},
      {".\\nota.txt", "", {"xdg-open", "./nota.txt"}},
      {"https://exemplo.com.br/a b", "", {"xdg-open", "https://exemplo.com.br/a b"}},
      {"nenhum-programa-assim", "", {}},
      {"./falta.sh", "", {}},
      {"  ", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LaunchCommand(c.program, c.parameters), c.argv) << c.program;
}

// Polls the piped child's output for up to 5 s of real time.
std::string OutputWithin5s() {
  for (int i = 0; i < 500; ++i) {
    std::string text = ReadPipedChildOutput();
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(PipedChild, TalksBothWaysAndSurvivesAChildThatHasGone) {
  ASSERT_TRUE(platform::StartPiped({"sh"}));
  ASSERT_TRUE(platform::SendToPiped("echo ola; echo erro >&2\n"));
  std::string got = OutputWithin5s();
  // Output and errors may arrive apart; gather until both are there.
  for (int i = 0; i < 500 && got.find("erro") == std::string::npos; ++i) {
    got += ReadPipedChildOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Each line is expected as its text and newline followed by "\r\n", in the form
  // ReadPipedChildOutput returns it.
  EXPECT_NE(got.find("ola\n\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("erro\n\r\n"), std::string::npos) << got;
  // Reading consumes the output, so nothing is left after both lines were taken.
  EXPECT_EQ(ReadPipedChildOutput(), "");

  ASSERT_TRUE(platform::SendToPiped("exit\n"));
  // The pause gives sh time to exit before the write below.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Writing to a child that has ended neither blocks nor ends us with SIGPIPE.
  EXPECT_FALSE(platform::SendToPiped(std::string(200000, 'x')));
  EXPECT_EQ(ReadPipedChildOutput(), "");
}

// Each StartPiped replaces the previous child; fifty replacements must not keep its pipes open.
TEST(PipedChild, ReplacedChildrenDoNotLeakDescriptors) {
  auto openDescriptors = [] {
    // The count includes the descriptor the iterator itself opens, which is the same in both
    // counts.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  ASSERT_TRUE(platform::StartPiped({"true"}));
  // The first child is given time to end before the baseline is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = openDescriptors();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(platform::StartPiped({"true"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(platform::StartPiped({"true"}));
  // The allowance of three covers the pipes of the child started just before.
  EXPECT_LE(openDescriptors(), before + 3);
  // A program that cannot be started makes StartPiped fail.
  EXPECT_FALSE(platform::StartPiped({"nenhum-programa-assim"}));
}

}  // namespace
}  // namespace tirel
