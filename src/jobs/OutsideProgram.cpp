/*
 * Checks that an outside program's file exists before a stage starts it, and warns through the
 * view when it does not.
 */
#include "jobs/OutsideProgram.h"

#include "monitor/AppTexts.h"
#include "platform/files.h"

namespace lmv::jobs {

bool ProgramaPresente(MonitorView& view, const std::string& path, std::string_view shownName) {
    if (platform::IsFile(path)) return true;
    view.ShowWarningBox("Erro grave. Não foi encontrado o aplicativo " + std::string(shownName),
                        kMissingProgramCaption);
    return false;
}

}  // namespace lmv::jobs
