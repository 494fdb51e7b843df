// One row of the table bench/run prints at its end: a line starting "summary", then the measure,
// the project's figure, the anchor's figure and the ratio, tab-separated. bench/run collects
// these lines from every benchmark's output.
#pragma once
#include <cstdio>
#include <string>

inline void SummaryRow(const std::string& measure, const std::string& project, const std::string& anchor,
                       double ratio) {
  std::printf("summary\t%s\t%s\t%s\t%.2f\n", measure.c_str(), project.c_str(), anchor.c_str(), ratio);
  std::fflush(stdout);
}

// "12.3 ms" and the like.
inline std::string Figure(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}
