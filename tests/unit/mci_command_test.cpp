/*
 * Checks ParseMciCommand, which turns MCI-style command text into a result that is false when the
 * text is refused. Otherwise the result carries a verb, a device and an alias, and, depending on
 * the command, from and to positions, a status item, a channel and a volume. The tests cover
 * accepted commands, their numeric and keyword arguments, and inputs that must be refused.
 */
#include "platform/mci_command.h"

#include <gtest/gtest.h>

#include <limits>

namespace tirel::platform {
namespace {

TEST(MciCommand, CommandsThePlayerTakes) {
  struct Case {
    const char* text;
    MciVerb verb;
    const char* device;
    const char* alias;
  };
  // Keywords match in any case, and extra ones such as type and wait are accepted. A prefix ending
  // in "!" is dropped from the device unless it contains a backslash, as in "a\b!c.wav".
  const Case cases[] = {
      {"open \"C:\\m\\a b.mp3\" alias musica", MciVerb::Open, "C:\\m\\a b.mp3", "musica"},
      {"open \"mpegvideo!x.mp3\" alias musica", MciVerb::Open, "x.mp3", "musica"},
      {"OPEN x.wav TYPE waveaudio ALIAS m WAIT", MciVerb::Open, "x.wav", "m"},
      {"open dir!x\\y.wav", MciVerb::Open, "x\\y.wav", ""},
      {"open a\\b!c.wav alias m", MciVerb::Open, "a\\b!c.wav", "m"},  // the "!" belongs to the name
      {"play musica", MciVerb::Play, "musica", ""},
      {"pause musica", MciVerb::Pause, "musica", ""},
      {"resume musica", MciVerb::Resume, "musica", ""},
      {"stop musica wait", MciVerb::Stop, "musica", ""},
      {"close all", MciVerb::Close, "all", ""},
      {"window musica handle 12345", MciVerb::Window, "musica", ""},
  };
  for (const auto& c : cases) {
    auto parsed = ParseMciCommand(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->verb, c.verb) << c.text;
    EXPECT_EQ(parsed->device, c.device) << c.text;
    EXPECT_EQ(parsed->alias, c.alias) << c.text;
  }
}

TEST(MciCommand, NumbersAndItems) {
  auto play = ParseMciCommand("play musica from -2500 to 9000");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->from, -2500);
  EXPECT_EQ(play->to, 9000);
  // "start" maps to 0 and "end" to the largest int64_t.
  EXPECT_EQ(ParseMciCommand("seek m to start")->to, 0);
  EXPECT_EQ(ParseMciCommand("seek m to end")->to, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ParseMciCommand("seek m to 1500")->to, 1500);
  EXPECT_EQ(ParseMciCommand("status m Position")->item, MciItem::Position);
  EXPECT_EQ(ParseMciCommand("status m length")->item, MciItem::Length);
  EXPECT_EQ(ParseMciCommand("status m mode")->item, MciItem::Mode);
  // A named channel comes before "volume"; 250 is within the scale and kept as given.
  auto left = ParseMciCommand("setaudio musica left volume to 250");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->channel, MciChannel::Left);
  EXPECT_EQ(left->volume, 250);
  auto both = ParseMciCommand("setaudio musica volume to 5000");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->channel, MciChannel::Both);
  EXPECT_EQ(both->volume, 1000);  // above the scale: the loudest
}

TEST(MciCommand, WhatIsRefused) {
  // A command about 2000 characters long must be refused.
  const std::string tooLong = "status " + std::string(2000, 'a') + " mode";
  const char* refused[] = {
      "", "   ", "play", "dance musica", "open \"unterminated alias m", "open x.wav alias",
      "play m from", "play m from ten", "play m sideways", "seek m", "seek m to middle",
      "status m colour", "status m", "setaudio m left volume to -1", "setaudio m loudness to 5",
      "window m handle", "window m handle abc", "stop m now", "play m from 9999999999999999999",
      tooLong.c_str(), "open \"mpegvideo!\" alias m",
  };
  for (const char* text : refused) EXPECT_FALSE(ParseMciCommand(text)) << text;
  // The length 23 keeps the embedded NUL, so a name with a NUL inside is refused.
  EXPECT_FALSE(ParseMciCommand(std::string_view("open a.wav\0.mp3 alias m", 23)));
}

}  // namespace
}  // namespace tirel::platform
