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
    if (cycleRunning_ || endRequested_) return;
    view_.SetTimerEnabled(false);
    cycleRunning_ = true;
    std::string error;
    try {
        Processar();
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "Erro desconhecido";
    } catch (...) {
        error = "Erro desconhecido";
    }
    cycleRunning_ = false;
    if (!error.empty()) {
        // The timer stays off until "Reiniciar".
        stopped_ = true;
        view_.ShowErrorBox(error, ApplicationTitle());
        return;
    }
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
        if (stageObserver_) stageObserver_(name);
        (this->*stage)();
        view_.ProcessMessages();
    }
}

void TFrmPrincipal::BitBtn1Click() {
    ZerarContadores();
    stopped_ = false;
    view_.SetTimerEnabled(false);
    view_.SetTimerEnabled(true);
}

void TFrmPrincipal::BitBtn2Click() {
    endRequested_ = true;
    view_.RequestQuit();
}

void TFrmPrincipal::MostrarMensagem(const std::string& mensagem, const std::string& detalhe) {
    view_.SetStatusText(mensagem + "\r" + detalhe);
    view_.ProcessMessages();
}

void TFrmPrincipal::AtualizarContadores() {
    auto show = [this](CounterLabel label, std::int32_t count, const char* suffix) {
        view_.SetCounterText(label, platform::FormatThousands(count) + suffix);
    };
    show(CounterLabel::EmailEnviado, it_iQtdeEmailEnviado, " e-mails foram enviados");
    show(CounterLabel::ErroGravacao, it_iQtdeErroGravacao, " erros na gravação do TMP do PDF");
    show(CounterLabel::ConvertidoPDF, it_iQtdeConvertidoPDF,
         " arquivos foram convertidos para PDF");
    show(CounterLabel::ConvertidoPDF_ERRO, it_iQtdeConvertidoPDF_ERRO,
         " arquivos foram convertidos com erro para PDF");
    show(CounterLabel::Compactado, it_iQtdeCompactado, " arquivos foram compactados");
    show(CounterLabel::Descompactado, it_iQtdeDescompactado, " arquivos foram descompactados");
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
