// The event trace of TIREL_TRACE: one line per event, "kind<TAB>detail", UTF-8.
#pragma once
#include <string_view>

namespace tirel {

bool TraceEnabled();
// detail is a value of the system (Windows-1252); tabs, line ends and backslashes are escaped.
void Trace(std::string_view kind, std::string_view detailCp1252);
// detail already in UTF-8 (paths, command lines of the system).
void TraceUtf8(std::string_view kind, std::string_view detailUtf8);
void TraceFlush();
// While on, the keys read and the console writes are traced as "*" (line ends and other control
// bytes kept): what is typed into a password field stays out of the trace.
void TraceHideTyping(bool on);
// Closes the trace and opens the file TIREL_TRACE names now (tests that change it mid-process).
void TraceReopen();

}  // namespace tirel
