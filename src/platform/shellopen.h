// The system's part of ShellOpen (private to the layer): starts `program` with the parameter
// string, detached, never waited for; false when it cannot be started.
#pragma once

#include <string>
#include <string_view>

namespace lmv::platform {

bool StartDetached(const std::string& program, std::string_view params);

}  // namespace lmv::platform
