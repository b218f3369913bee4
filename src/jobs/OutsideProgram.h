// The outside programs the stages start from the application folder, and the warning shown
// while one of them is missing.
#pragma once

#include <string>
#include <string_view>

#include "monitor/MonitorView.h"

namespace lmv::jobs {

// True when the program is there; otherwise shows the modal warning
// "Erro grave. Não foi encontrado o aplicativo <shownName>" and returns false.
bool ProgramaPresente(MonitorView& view, const std::string& path, std::string_view shownName);

}  // namespace lmv::jobs
