// One line per job, report and error on standard error, so that the session's journal keeps
// what the monitor did when nobody was looking at its window.
#pragma once

#include <string_view>

namespace lmv::platform {

// Writes "yyyy-mm-dd hh:mm:ss <job>: <outcome>" and a line break to standard error, in one
// write so that lines of two threads never interleave. Line breaks inside the outcome are
// written as " | " so that each entry stays one line.
void TraceJob(std::string_view job, std::string_view outcome);

}  // namespace lmv::platform
