// The application's icon, drawn at start-up so the program needs no resource files.
#pragma once

#include <QIcon>

namespace lmv::gui {
QIcon AppIcon();
}
