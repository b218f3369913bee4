// The main object: state, the processing cycle and the counter display.
#include "monitor/TFrmPrincipal.h"

#include <exception>
#include <utility>

#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/numformat.h"
#include "platform/paths.h"

namespace lmv {

TFrmPrincipal::TFrmPrincipal(MonitorView& view) : view_(view) {}

TFrmPrincipal::~TFrmPrincipal() = default;

void TFrmPrincipal::FormCreate() {
    it_dDataControleEnvioEmail = platform::Now().DayNumber();
    it_bExcutarAberturaSistema = true;
    ZerarContadores();
    view_.SetTimerEnabled(true);
}

void TFrmPrincipal::FormDestroy() {
    view_.SetTimerEnabled(false);
}

void TFrmPrincipal::ZerarContadores() {
    it_iQtdeEmailEnviado = 0;
    it_iQtdeConvertidoPDF = 0;
    it_iQtdeConvertidoPDF_ERRO = 0;
    it_iQtdeCompactado = 0;
    it_iQtdeDescompactado = 0;
    it_iQtdeErroGravacao = 0;
    it_iQtdeEmailErro = 0;
}

void TFrmPrincipal::TimerProcessaTimer() {
    // "Reiniciar" pressed inside a cycle re-arms the timer; its tick must not nest a cycle.
    if (endRequested_) return;
    {
        std::lock_guard lock(commandMutex_);
        if (cycleRunning_) return;
        cycleRunning_ = true;
    }
    view_.SetTimerEnabled(false);
    std::string error;
    try {
        Processar();
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "Erro desconhecido";
    } catch (...) {
        error = "Erro desconhecido";
    }
    {
        std::lock_guard lock(commandMutex_);
        cycleRunning_ = false;
        if (!error.empty()) {
            // The timer stays off until "Reiniciar". A "Reiniciar" still pending from this
            // cycle came before the error and does not undo it.
            restartPending_ = false;
            stopped_ = true;
            stopReason_ = error;
        }
    }
    if (!error.empty()) {
        // The status line says why nothing moves any more, also once the box is closed.
        view_.SetStatusText(std::string(kStoppedMessage) + "\r" + error);
        view_.ShowErrorBox(error, ApplicationTitle());
        return;
    }
    AplicarComandos();
    if (!endRequested_) view_.SetTimerEnabled(true);
}

void TFrmPrincipal::Processar() {
    using Stage = void (TFrmPrincipal::*)();
    static constexpr std::pair<const char*, Stage> kStages[] = {
        {"AtualizarContadores", &TFrmPrincipal::AtualizarContadores},
        {"CompactarArquivos", &TFrmPrincipal::CompactarArquivos},
        {"DescompactarArquivos", &TFrmPrincipal::DescompactarArquivos},
        {"ConverterTXTparaPDF", &TFrmPrincipal::ConverterTXTparaPDF},
        {"ExcluirArquivosTMP", &TFrmPrincipal::ExcluirArquivosTMP},
        {"EnviarEmails", &TFrmPrincipal::EnviarEmails},
        {"EnviarRelatorioDiario", &TFrmPrincipal::EnviarRelatorioDiario}};
    for (const auto& [name, stage] : kStages) {
        // The program is ending: a stage not yet begun leaves its jobs for the next start.
        if (endRequested_) return;
        if (stageObserver_) stageObserver_(name);
        (this->*stage)();
        view_.ProcessMessages();
        AplicarComandos();
    }
}

void TFrmPrincipal::AplicarComandos() {
    bool restart = false;
    {
        std::lock_guard lock(commandMutex_);
        std::swap(restart, restartPending_);
    }
    if (restart) ZerarContadores();
}

void TFrmPrincipal::BitBtn1Click() {
    bool wasStopped = false;
    {
        std::lock_guard lock(commandMutex_);
        if (cycleRunning_) {
            restartPending_ = true;  // zeroed by the cycle at its next boundary
        } else {
            ZerarContadores();
        }
        wasStopped = stopped_.exchange(false);
        stopReason_.clear();
    }
    if (wasStopped) view_.SetStatusText(std::string(kRestartedMessage) + "\r");
    view_.SetTimerEnabled(false);
    view_.SetTimerEnabled(true);
}

void TFrmPrincipal::BitBtn2Click() {
    endRequested_ = true;
    view_.RequestQuit();
}

std::string TFrmPrincipal::StopReason() const {
    std::lock_guard lock(commandMutex_);
    return stopReason_;
}

void TFrmPrincipal::MostrarMensagem(const std::string& mensagem, const std::string& detalhe) {
    view_.SetStatusText(mensagem + "\r" + detalhe);
    view_.ProcessMessages();
    AplicarComandos();
}

void TFrmPrincipal::AtualizarContadores() {
    auto show = [this](CounterLabel label, std::int32_t count) {
        view_.SetCounterText(label,
                             platform::FormatThousands(count) + " " + CounterSentence(label));
    };
    show(CounterLabel::EmailEnviado, it_iQtdeEmailEnviado);
    show(CounterLabel::ErroGravacao, it_iQtdeErroGravacao);
    show(CounterLabel::ConvertidoPDF, it_iQtdeConvertidoPDF);
    show(CounterLabel::ConvertidoPDF_ERRO, it_iQtdeConvertidoPDF_ERRO);
    show(CounterLabel::Compactado, it_iQtdeCompactado);
    show(CounterLabel::Descompactado, it_iQtdeDescompactado);
    show(CounterLabel::EmailErro, it_iQtdeEmailErro);
}

std::string ApplicationTitle(const std::string& executablePath) {
    std::string name = platform::ExtractFileName(executablePath);
    name = name.substr(0, name.find('.'));
    // The first letter as it stands, the rest in lower case.
    return name.empty() ? name
                        : name.front() + platform::AsciiLower(std::string_view(name).substr(1));
}

std::string ApplicationTitle() {
    return ApplicationTitle(platform::ExecutablePath());
}

}  // namespace lmv
