// The core's view of the desktop, implemented with Qt: status and counter labels of the
// status window, modal message boxes, the processing timer and the message loop.
#pragma once

#include <QTimer>

#include "gui/StatusWindow.h"
#include "monitor/MonitorView.h"

namespace lmv::gui {

class QtMonitorView : public MonitorView {
public:
    explicit QtMonitorView(StatusWindow& window);

    // Connects the timer's tick to a handler (the main object's TimerProcessaTimer).
    template <typename F>
    void OnTick(F handler) {
        QObject::connect(&timer_, &QTimer::timeout, handler);
    }
    const QTimer& Timer() const { return timer_; }

    void SetStatusText(const std::string& text) override;
    void SetCounterText(CounterLabel label, const std::string& text) override;
    void ProcessMessages() override;
    void ShowWarningBox(const std::string& text, const std::string& caption) override;
    void ShowErrorBox(const std::string& text, const std::string& caption) override;
    void SetTimerEnabled(bool enabled) override;
    void RequestQuit() override;

private:
    StatusWindow& window_;
    QTimer timer_;
};

}  // namespace lmv::gui
