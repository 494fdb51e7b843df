// A fixture for code that reads keys while it speaks (the line editor, the menu): each case runs
// in a fresh process whose headless front end types the keys one at a time, a virtual minute
// apart, as a user does. Queued up front, a key would cut the speech short and be dropped by a
// boundary beep.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/trace.h"
#include "test_env.h"

namespace tirel::test {

class TypedKeysTest : public ::testing::Test {
 protected:
  static constexpr const char* kKeysVariable = "TIREL_TEST_TYPED_KEYS";

  void SetUp() override {
    if (const char* keys = std::getenv(kKeysVariable)) setenv("TIREL_KEYS", keys, 1);
    trace_ = home_.dir() + "/trace";
    setenv("TIREL_TRACE", trace_.c_str(), 1);
    TraceReopen();
    ConsoleEnsureWindow();
    ConsoleClear();
    SpeechInit(0, "");
    WavUseOutput(nullptr);
    TraceEvents();
  }
  void TearDown() override {
    unsetenv("TIREL_TRACE");
    TraceReopen();
  }

  void WithKeys(const std::string& keys, const std::function<void()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string paced;
    for (size_t i = 0; i < keys.size();) {
      size_t n = 1;
      if (keys.compare(i, 2, "{{") == 0)
        n = 2;
      else if (keys[i] == '{')
        n = keys.find('}', i) - i + 1;
      else
        while (i + n < keys.size() && (static_cast<uint8_t>(keys[i + n]) & 0xC0) == 0x80) ++n;
      paced += "{Wait 60000}" + keys.substr(i, n);
      i += n;
    }
    setenv(kKeysVariable, paced.c_str(), 1);
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the failures reach the parent's report
          check();
          const bool failed = HasFailure();
          TearDown();
          std::filesystem::remove_all(home_.dir());  // exit skips the fixture's destructor
          std::exit(failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << keys;
    unsetenv(kKeysVariable);
  }

  // Trace events (kind, detail) since the last call.
  std::vector<std::pair<std::string, std::string>> TraceEvents() {
    TraceFlush();
    std::string all = TempHome::ReadFile(trace_);
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = seen_;
    seen_ = all.size();
    while (pos < all.size()) {
      size_t nl = all.find('\n', pos);
      if (nl == std::string::npos) nl = all.size();
      std::string line = all.substr(pos, nl - pos);
      pos = nl + 1;
      size_t tab = line.find('\t');
      if (tab != std::string::npos) out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return out;
  }

  TempHome home_;
  std::string trace_;
  size_t seen_ = 0;
};

}  // namespace tirel::test
