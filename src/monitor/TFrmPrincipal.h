// The main object of the monitor: all its state, the processing cycle and the seven stages.
// Stages are operations of this object without arguments or results; each lives in its own
// file under src/jobs. The object knows its window only through MonitorView.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mail/TMailSender.h"
#include "monitor/AppTexts.h"
#include "monitor/MonitorView.h"
#include "monitor/TextBuffer.h"
#include "platform/files.h"

namespace lmv {

class TFrmPrincipal {
public:
    explicit TFrmPrincipal(MonitorView& view);
    ~TFrmPrincipal();
    TFrmPrincipal(const TFrmPrincipal&) = delete;
    TFrmPrincipal& operator=(const TFrmPrincipal&) = delete;

    // Form creation: daily-report state armed, counters zeroed, timer on.
    void FormCreate();
    void FormDestroy();

    // Tick of TimerProcessa: timer off, one cycle, timer on again. A tick that arrives while
    // a cycle runs (only possible when "Reiniciar" re-armed the timer) does nothing. An error
    // that escapes a stage shows on the status line and in the error box, and leaves the timer
    // off until "Reiniciar". The cycle may run on a thread other than the window's.
    void TimerProcessaTimer();
    // One processing cycle: the seven stages in order, pending messages let through after each.
    // Once the end of the program is requested, no further stage starts.
    void Processar();

    // The window's commands, safe to call from the window's thread while a cycle runs on
    // another one: they never wait for the cycle.
    // "Reiniciar": counters to 0, timer off and on again (re-arms it after an error). During a
    // cycle the counters are zeroed by the cycle itself at its next status or stage boundary.
    void BitBtn1Click();
    // "Fechar" and "Sair": end the program; a running cycle starts no further stage.
    void BitBtn2Click();
    void Sair1Click() { BitBtn2Click(); }

    // Status line: message, CR, detail; painted at once, pending messages let through.
    void MostrarMensagem(const std::string& mensagem, const std::string& detalhe);

    // The stages, in cycle order.
    void AtualizarContadores();
    void CompactarArquivos();
    void DescompactarArquivos();
    void ConverterTXTparaPDF();
    void ExcluirArquivosTMP();
    void EnviarEmails();
    void EnviarRelatorioDiario();

    // Helpers of the stages.
    void MoverArquivosSMT();
    // Writes the cleaned temporary copy of a print file; raises platform::FileError (or
    // another error) when the print file cannot be read or the copy written, else true.
    bool GerarArquivoTMP(const std::string& caminhoArquivo);
    static std::int32_t TamanhoArquivo(const std::string& caminho);

    // Settings file.
    void CarregarConfiguracaoEmail(const std::string& pasta);
    std::string ObterParametroPDF(const std::string& pasta);

    bool CycleRunning() const { return cycleRunning_; }
    bool Stopped() const { return stopped_; }
    bool EndRequested() const { return endRequested_; }
    // Why processing stopped (the escaped error's text); empty while it runs.
    std::string StopReason() const;

    MonitorView& View() { return view_; }

    // Called with each stage's name right before the stage runs (tests watch the order or
    // make a stage fail through it).
    void SetStageObserver(std::function<void(std::string_view)> observer) {
        stageObserver_ = std::move(observer);
    }

    // ---- State, in the order the monitor has always kept it ----
    std::string lcPasta;
    platform::FoundFile lcArq;
    std::int32_t i = 0;
    std::string lcArqOrigem;
    std::string LcArqZip;
    std::string lcPastaArq;
    bool lc_bErroProcessamento = false;

    std::int32_t it_iQtdeEmailEnviado = 0;
    std::int32_t it_iQtdeConvertidoPDF = 0;
    std::int32_t it_iQtdeConvertidoPDF_ERRO = 0;
    std::int32_t it_iQtdeCompactado = 0;
    std::int32_t it_iQtdeDescompactado = 0;
    std::int32_t it_iQtdeErroGravacao = 0;
    // E-mail jobs that failed (shown beside the other error counters; not in the report).
    // Like the six above, written only by the cycle, or by "Reiniciar" while no cycle runs.
    std::int32_t it_iQtdeEmailErro = 0;

    std::int32_t it_dDataControleEnvioEmail = 0;  // day number (platform::DateTime::DayNumber)
    bool it_bExcutarAberturaSistema = false;
    std::string it_sDestinatario;
    std::string it_sHost;
    std::string it_sUsername;
    std::string it_sPassword;
    std::int32_t it_sPort = 0;

    TextBuffer Memo1{"Memo1"};
    TextBuffer memoCorpo{"Memo1"};

    // The mail component. Its own defaults are the form's stored settings: Host "127.0.0.1",
    // Port "25", SetSSL and SetTLS off, Attempts 3, DefaultCharset UTF_8, IDECharset CP1252.
    mail::TMailSender MailSender1;


private:
    void ZerarContadores();
    // Carries out a "Reiniciar" that arrived while the cycle ran (on the cycle's thread).
    void AplicarComandos();

    MonitorView& view_;
    std::function<void(std::string_view)> stageObserver_;
    // Guards the hand-over of "Reiniciar" between the window's thread and the cycle's; never
    // held while a stage runs.
    mutable std::mutex commandMutex_;
    bool restartPending_ = false;
    std::string stopReason_;
    std::atomic<bool> cycleRunning_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> endRequested_{false};
};

}  // namespace lmv
