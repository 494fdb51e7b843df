// What every list of pho lines of the Belta engine must be, whatever its data: lines MBROLA reads.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

namespace belta_fuzz {

// A number of digits only, within [low, high].
inline bool Number(const std::string& field, long low, long high) {
  if (field.empty() || field.size() > 6 || field.find_first_not_of("0123456789") != std::string::npos) return false;
  const long v = std::strtol(field.c_str(), nullptr, 10);
  return v >= low && v <= high;
}

inline void CheckPho(const std::vector<std::string>& pho) {
  FUZZ_CHECK(!pho.empty() && pho.back() == "#");
  for (size_t i = 0; i + 1 < pho.size(); ++i) {
    const std::string& line = pho[i];
    if (line.empty() || line[0] == ';') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t blank; (blank = line.find(' ', start)) != std::string::npos; start = blank + 1)
      fields.push_back(line.substr(start, blank - start));
    fields.push_back(line.substr(start));
    FUZZ_CHECK(fields.size() == 2 || fields.size() == 4);
    FUZZ_CHECK(!fields[0].empty() && fields[0][0] != '#');
    for (unsigned char c : fields[0]) FUZZ_CHECK(c > 32);
    FUZZ_CHECK(Number(fields[1], 0, 60000));
    if (fields.size() == 4) FUZZ_CHECK(Number(fields[2], 0, 100) && Number(fields[3], 1, 2000));
  }
}

}  // namespace belta_fuzz
