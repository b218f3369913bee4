// The application's own texts: the window's caption, the titles and captions of its boxes and
// the status messages of the window's commands.
#pragma once

#include <string>

#include "platform/version.h"

namespace lmv {

// The executable's file name up to its first full stop, every character after the first in
// lower case: the icon's tip and the error box's caption.
std::string ApplicationTitle();
std::string ApplicationTitle(const std::string& executablePath);

inline constexpr const char* kWindowCaption = LMV_PRODUCT_NAME " " LMV_VERSION;
inline constexpr const char* kSingleInstanceTitle = "Lumetra Velos";
inline constexpr const char* kAlreadyRunningText =
    "O lumetra Velos já está em execução no seu computador.";
inline constexpr const char* kAlreadyRunningCaption = "Aviso do sistema";
inline constexpr const char* kMissingProgramCaption = "Aviso do Sistema";
inline constexpr const char* kStoppedMessage = "Processamento interrompido";
inline constexpr const char* kRestartedMessage = "Processamento reiniciado";

}  // namespace lmv
