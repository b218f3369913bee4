// Looking for another program's top-level window by its title, on X11. Elsewhere (or with no
// X display) no window is ever found.
#pragma once

#include <string>

namespace lmv::gui {

bool TopLevelWindowExists(const std::string& title);

}  // namespace lmv::gui
