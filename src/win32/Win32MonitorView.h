// The core's view of the desktop, implemented with the window system's own calls: status and
// counter labels of the status window, modal message boxes, the processing timer and the
// message loop. The cycle runs on the timer's own thread; every call that reaches the window
// from there is handed over to the window's thread, and a modal box holds the cycle, never
// the window.
#pragma once

#include <chrono>
#include <functional>

#include "monitor/CycleThread.h"
#include "monitor/MonitorView.h"
#include "win32/StatusWindow.h"

namespace lmv::win32 {

class Win32MonitorView : public MonitorView {
public:
    explicit Win32MonitorView(StatusWindow& window,
                              std::chrono::milliseconds interval = std::chrono::milliseconds(2000));

    // Connects the timer's tick to a handler (the main object's TimerProcessaTimer), which
    // then runs on the timer's thread.
    void OnTick(std::function<void()> handler) { cycles_.OnTick(std::move(handler)); }
    void StartCycles() { cycles_.Start(); }
    // Ends the timer's thread; false when the cycle in hand did not finish within `bound`
    // (the thread is then left to the process's end). A box the cycle asks for meanwhile is
    // not shown: the window's thread no longer answers.
    bool StopCycles(std::chrono::milliseconds bound) { return cycles_.Stop(bound); }
    const CycleThread& Cycles() const { return cycles_; }

    void SetStatusText(const std::string& text) override;
    void SetCounterText(CounterLabel label, const std::string& text) override;
    void ProcessMessages() override;
    void ShowWarningBox(const std::string& text, const std::string& caption) override;
    void ShowErrorBox(const std::string& text, const std::string& caption) override;
    void SetTimerEnabled(bool enabled) override;
    void RequestQuit() override;

private:
    // Runs `call` on the window's thread: at once when already there, else queued.
    void OnWindowThread(std::function<void()> call);

    StatusWindow& window_;
    CycleThread cycles_;
};

}  // namespace lmv::win32
