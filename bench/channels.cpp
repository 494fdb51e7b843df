// Text-file lines through the channels, as script lines run them (ESCREVE #1 and LÊ #1 with
// their parsing and the wait for speech), beside std::ofstream and std::getline on the same file.
//   bench_channels [LINES]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_home.h"
#include "console/console.h"
#include "interpreter/interpreter.h"
#include "interpreter/values.h"
#include "platform/clock.h"

namespace {

using tirel::ClockRealMicros;

// A line of the size the chat log holds: a sentence with accents, in Windows-1252.
const std::string kLine =
    "Voc\xEA disse: qual \xE9 a previs\xE3o do tempo para amanh\xE3 em S\xE3o Paulo, com chuva ou sol?";

double Seconds(int64_t from) { return static_cast<double>(ClockRealMicros() - from) / 1e6; }

void Report(const char* what, double ours, double anchor, long lines) {
  const auto n = static_cast<double>(lines);
  std::printf("%s: %.0f lines/s (std: %.0f lines/s, %.2fx its time) over %ld lines\n", what, n / ours, n / anchor,
              ours / anchor, lines);
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
  BenchHome home;
  tirel::ConsoleEnsureWindow();
  const std::string ours = home.dir() + "/canal.txt", theirs = home.dir() + "/std.txt";
  tirel::VariableText(tirel::NamedSlot("LINHA")) = kLine;

  int64_t t = ClockRealMicros();
  tirel::ExecuteLine("ABRE #1 \"" + ours + "\" &", false);
  for (long i = 0; i < lines; ++i) tirel::ExecuteLine("ESCREVE #1 $linha", false);
  tirel::ExecuteLine("FECHA #1", false);
  const double write = Seconds(t);

  t = ClockRealMicros();
  {
    std::ofstream out(theirs, std::ios::binary);
    for (long i = 0; i < lines; ++i) out << kLine << "\r\n";
  }
  const double writeAnchor = Seconds(t);
  Report("write", write, writeAnchor, lines);

  t = ClockRealMicros();
  tirel::ExecuteLine("ABRE #1 \"" + ours + "\"", false);
  long read = 0;
  for (;;) {
    tirel::ExecuteLine("L\xCA #1 $linha", false);
    if (tirel::StatusValue() != 0) break;
    ++read;
  }
  tirel::ExecuteLine("FECHA #1", false);
  const double readTime = Seconds(t);

  t = ClockRealMicros();
  long readAnchor = 0;
  {
    std::ifstream in(theirs, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++readAnchor;
    }
  }
  const double readAnchorTime = Seconds(t);
  if (read != lines || readAnchor != lines) {
    std::printf("read %ld and %ld lines of %ld\n", read, readAnchor, lines);
    return 1;
  }
  Report("read", readTime, readAnchorTime, lines);
  return 0;
}
