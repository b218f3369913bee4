// What the monitor's core needs of its window, its timer and its message loop. The Qt front
// end implements it; tests implement it with a recording double. Nothing here names a toolkit.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace lmv {

// The counter labels, in the order the counters are shown: the six of the daily report, then
// the failed e-mail jobs.
enum class CounterLabel {
    EmailEnviado,
    ErroGravacao,
    ConvertidoPDF,
    ConvertidoPDF_ERRO,
    Compactado,
    Descompactado,
    EmailErro,
};

// What each counter counts, the words after its number, in the order of CounterLabel: one
// table for the window's labels, the counter texts and the daily report.
inline constexpr const char* kCounterSentences[] = {
    "e-mails foram enviados",
    "erros na gravação do TMP do PDF",
    "arquivos foram convertidos para PDF",
    "arquivos foram convertidos com erro para PDF",
    "arquivos foram compactados",
    "arquivos foram descompactados",
    "e-mails não foram enviados",
};
static_assert(std::size(kCounterSentences) == std::size_t(CounterLabel::EmailErro) + 1);

constexpr const char* CounterSentence(CounterLabel label) {
    return kCounterSentences[std::size_t(label)];
}

// The captions of the two groups of counters, in the window and in the daily report.
inline constexpr const char* kExecutionReportCaption = "Relatório de Execução";
inline constexpr const char* kErrorReportCaption = "Relatório de Erros";

// The core may call every operation from the thread that runs the processing cycle, which need
// not be the window's thread; an implementation hands the calls over to its window.
class MonitorView {
public:
    virtual ~MonitorView() = default;

    // Status label: the text holds the message, a CR and the detail. Painted at once.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetCounterText(CounterLabel label, const std::string& text) = 0;
    // Lets the window system deliver every pending message (paint, mouse, buttons, timer). A
    // window with a thread of its own has nothing to do here.
    virtual void ProcessMessages() = 0;
    // Modal boxes: the call returns when the user closed the box (the window stays live).
    virtual void ShowWarningBox(const std::string& text, const std::string& caption) = 0;
    virtual void ShowErrorBox(const std::string& text, const std::string& caption) = 0;
    // Switches the processing timer (2000 ms, single interval restarted on every switch-on);
    // called from the cycle and from the window's commands alike.
    virtual void SetTimerEnabled(bool enabled) = 0;
    // Ends the message loop once the message in hand has been dispatched.
    virtual void RequestQuit() = 0;
};

// A view that does nothing: for command-line tools and tests that look only at files.
class NullMonitorView : public MonitorView {
public:
    void SetStatusText(const std::string&) override {}
    void SetCounterText(CounterLabel, const std::string&) override {}
    void ProcessMessages() override {}
    void ShowWarningBox(const std::string&, const std::string&) override {}
    void ShowErrorBox(const std::string&, const std::string&) override {}
    void SetTimerEnabled(bool) override {}
    void RequestQuit() override {}
};

}  // namespace lmv
