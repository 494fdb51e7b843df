/*
 * Checks PrepareNixeDirectory and NixeDirectory against a temporary home. The fixture plants three
 * installed sounds under data_/som. The tests then check where the per-user directory lands, which
 * subdirectories and sounds it receives, and that it becomes the working directory with private
 * permissions. They also check that a later run keeps the user's files and an existing
 * NIXE_PROGRAMAS. SetUp fixes the umask and clears both variables so every test starts alike;
 * TearDown restores them because the code under test changes process-wide state.
 */
#include "programs/program_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_env.h"

namespace tirel {
namespace {

namespace fs = std::filesystem;
using test::TempHome;

// Keeps the process's directory, umask and environment as they were for the other tests.
class ProgramDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = fs::current_path();
    // A known 022 mask makes the modes checked later come from PrepareNixeDirectory, not from
    // whatever mask the test runner had.
    oldMask_ = umask(022);
    unsetenv("XDG_DATA_HOME");
    unsetenv("NIXE_PROGRAMAS");
    // Each sound holds "RIFF " plus its own name, so a test can tell which copy ended where.
    data_ = home_.dir() + "/share";
    for (const char* sound : {"prompt.wav", "envio.wav", "recepcao.wav"})
      TempHome::WriteFile(data_ + "/som/" + sound, std::string("RIFF ") + sound);
  }
  void TearDown() override {
    fs::current_path(cwd_);
    umask(oldMask_);
    unsetenv("XDG_DATA_HOME");
    unsetenv("NIXE_PROGRAMAS");
  }
  // Only the permission bits; if stat fails, st stays zeroed and 0 fails any mode check.
  static unsigned Mode(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  TempHome home_;
  fs::path cwd_;
  mode_t oldMask_ = 0;
  std::string data_;
};

TEST_F(ProgramDirectoryTest, FirstRunMakesTheDirectoryPrivateAndCurrent) {
  // An empty string means success; otherwise it is the failure message, as in the last test.
  ASSERT_EQ(PrepareNixeDirectory(data_, "/opt/nixe/bin"), "");
  const std::string dir = home_.dir() + "/.local/share/nixe";
  EXPECT_EQ(NixeDirectory(), dir);
  for (const char* sub : {"logs", "mp3", "temp", "som"}) EXPECT_TRUE(fs::is_directory(dir + "/" + sub)) << sub;
  EXPECT_EQ(TempHome::ReadFile(dir + "/som/envio.wav"), "RIFF envio.wav");
  EXPECT_EQ(fs::current_path(), fs::path(dir));
  EXPECT_STREQ(getenv("NIXE_PROGRAMAS"), "/opt/nixe/bin");
  // What the script creates afterwards (the key, the logs) is the user's alone.
  std::ofstream("nixe.key") << "sk-secreta";
  // std::ofstream creates files as 0666 minus the umask, so 0600 shows that the process umask was
  // tightened from the 022 set in SetUp.
  EXPECT_EQ(Mode(dir + "/nixe.key"), 0600u);
  EXPECT_EQ(Mode(dir), 0700u);
}

TEST_F(ProgramDirectoryTest, LaterRunsKeepTheUsersSoundsAndSettings) {
  ASSERT_EQ(PrepareNixeDirectory(data_, "/a"), "");
  const std::string dir = NixeDirectory();
  TempHome::WriteFile(dir + "/som/prompt.wav", "meu som");
  fs::remove(dir + "/som/recepcao.wav");
  setenv("NIXE_PROGRAMAS", "/escolhido", 1);
  // The second run copies back only the sound the user removed and keeps a NIXE_PROGRAMAS already
  // set.
  ASSERT_EQ(PrepareNixeDirectory(data_, "/b"), "");
  EXPECT_EQ(TempHome::ReadFile(dir + "/som/prompt.wav"), "meu som");
  EXPECT_EQ(TempHome::ReadFile(dir + "/som/recepcao.wav"), "RIFF recepcao.wav");
  EXPECT_STREQ(getenv("NIXE_PROGRAMAS"), "/escolhido");
}

TEST_F(ProgramDirectoryTest, DataHomeIsHonouredOnlyWhenAbsolute) {
  setenv("XDG_DATA_HOME", (home_.dir() + "/dados").c_str(), 1);
  EXPECT_EQ(NixeDirectory(), home_.dir() + "/dados/nixe");
  setenv("XDG_DATA_HOME", "relativo", 1);
  EXPECT_EQ(NixeDirectory(), home_.dir() + "/.local/share/nixe");
}

TEST_F(ProgramDirectoryTest, MissingInstalledSoundsAreNotFatalButAnUnusableDirectoryIs) {
  // A data directory that does not exist is still success; nothing is copied.
  EXPECT_EQ(PrepareNixeDirectory(home_.dir() + "/nada", "/a"), "");
  EXPECT_FALSE(fs::exists(NixeDirectory() + "/som/prompt.wav"));
  TempHome::WriteFile(home_.dir() + "/arquivo", "x");
  // XDG_DATA_HOME names a regular file, so the directory cannot be created and a message is
  // returned.
  setenv("XDG_DATA_HOME", (home_.dir() + "/arquivo").c_str(), 1);
  std::string failure = PrepareNixeDirectory(data_, "/a");
  EXPECT_NE(failure.find("não foi possível criar"), std::string::npos) << failure;
}

}  // namespace
}  // namespace tirel
