// The mail tool's work, apart from its entry point so that it can be driven in-process:
// parse the command line, read one option file as the e-mail stage does, and send it once
// (or print it). It moves and deletes nothing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lmv::mailtool {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;  // the message was not sent (or the option file unreadable)
inline constexpr int kUsage = 2;   // the command line was wrong

// Runs the tool with its arguments (without the program name). Output to `out`, errors and
// the dialogue to `err`.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lmv::mailtool
