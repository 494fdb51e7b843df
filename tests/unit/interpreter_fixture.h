// A fresh interpreter on a cleared headless console, with a private HOME, for each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "interpreter/interpreter.h"
#include "interpreter/values.h"
#include "test_env.h"

namespace tirel::test {

class InterpreterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InterpreterReset();
    ConsoleEnsureWindow();
    ConsoleClear();
  }
  void TearDown() override { InterpreterReset(); }

  // The variable a target names, as a script would address it.
  static std::string& Var(const std::string& target) {
    std::string rest = target;
    int slot = -1;
    EXPECT_TRUE(ParseTarget(rest, slot)) << target;
    return VariableText(slot < 0 ? 0 : slot);
  }
  TempHome home_;
};

}  // namespace tirel::test
