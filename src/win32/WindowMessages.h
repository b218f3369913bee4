// The status window's own messages and command numbers, shared by the window, its icon, the
// view that hands calls over to it, and the tests that drive it as the shell and a user would.
#pragma once

#include <windows.h>

namespace lmv::win32 {

// The icon's callback message: the first user message number plus one.
inline constexpr UINT kTrayCallbackMessage = WM_USER + 1;
// A call handed over from another thread: lParam owns a std::function<void()>.
inline constexpr UINT kRunCallMessage = WM_APP + 1;

// WM_COMMAND numbers of the two buttons and the icon's menu items.
enum CommandId : WORD {
    kCmdReiniciar = 101,  // BitBtn1
    kCmdFechar = 102,     // BitBtn2
    kCmdMaximizar = 201,  // MaximizarMonitor1
    kCmdMinimizar = 202,  // MinimizarMonitor1
    kCmdSair = 203,       // Sair1
};

}  // namespace lmv::win32
