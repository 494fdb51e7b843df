// Running programs: the parts of EXECUTA and LÊ CONSOLE that other modules and tests need.
#pragma once
#include <string>

namespace tirel {

// Removes the trailing "&"s one by one, trimming after each; answers how many there were.
int TakeTrailingAmpersands(std::string& text);

// What the piped child has written since the last read: its output, CR LF and its errors
// (its errors alone when there is no output), with a final CR LF; empty when there is nothing.
std::string ReadPipedChildOutput();

}  // namespace tirel
