// The pronunciation set (tests/fixtures/pronuncia.txt): common Brazilian words and the words of the
// programs' messages, each with the segments careful Brazilian speech gives it, against the rules and
// exceptions the build installs. bench/tradutor_quality prints the same agreement as a figure.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/unit/pronunciation_set.h"

namespace tirel {
namespace {

TEST(Pronunciation, EveryWordOfTheSetIsSaidAsBrazilianSpeechSaysIt) {
  const std::string data = platform::ExecutableDirectory() + "/../share/tirel/som/difones";
  ASSERT_TRUE(LoadRules(data + "/regras.rgr"));
  ASSERT_TRUE(LoadExceptions(data + "/portug.exc"));
  const std::vector<PronunciationEntry> set = ReadPronunciationSet(TIREL_TEST_FIXTURES "/pronuncia.txt");
  ASSERT_GT(set.size(), 250u);
  for (const PronunciationEntry& e : set) EXPECT_EQ(SaidSegments(e.word), e.expected) << e.word;
  ReleaseRules();
}

}  // namespace
}  // namespace tirel
