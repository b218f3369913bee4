// The status window: the status line, the counter labels in two group boxes, the "Reiniciar"
// and "Fechar" buttons, and the application folder in use. Closing it hides it while the
// notification area can bring it back, and minimises it otherwise. The window lives on the
// thread that made it; calls from other threads reach it through Post and Send.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "monitor/MonitorView.h"

namespace lmv::win32 {

class StatusWindow {
public:
    // Made hidden, on the calling thread, which must then run a message loop.
    StatusWindow();
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    DWORD ThreadId() const { return threadId_; }
    bool OnWindowThread() const { return GetCurrentThreadId() == threadId_; }

    HWND lblMensagem = nullptr;
    HWND GroupBox1 = nullptr;
    HWND GroupBox2 = nullptr;
    HWND BitBtn1 = nullptr;  // "Reiniciar"
    HWND BitBtn2 = nullptr;  // "Fechar"
    HWND lblPastaAplicacao = nullptr;
    HWND CounterLabelFor(CounterLabel label) const { return counterLabels_.at(label); }

    // Status line: a lone CR (message, CR, detail) starts the second line. Painted at once.
    void SetStatusText(const std::wstring& text);
    // A counter label, sized to its new text.
    void SetCounterText(CounterLabel label, const std::wstring& text);
    // Shows the application folder in use (shortened in the middle when long).
    void SetApplicationFolder(const std::wstring& folder);

    // Shows the window (also out of a minimised state) and brings it up.
    void ShowAndRaise();
    // Places the window in the centre of the work area of its screen.
    void CenterOnScreen();
    // Whether a close may hide the window: only while something can show it again.
    void SetCanHide(std::function<bool()> canHide) { canHide_ = std::move(canHide); }

    // What a WM_COMMAND number does (buttons, the icon's menu), and what the icon's callback
    // does with the mouse message the shell passes. Both run on the window's thread.
    void OnCommand(WORD id, std::function<void()> handler) { commands_[id] = std::move(handler); }
    void OnTrayCallback(std::function<void(UINT)> handler) { trayCallback_ = std::move(handler); }
    // Any other message number (the shell's "TaskbarCreated", for one).
    void OnMessage(UINT message, std::function<void()> handler) {
        messages_[message] = std::move(handler);
    }

    // Runs `call` on the window's thread: queued; false (and dropped) when the window is gone.
    bool Post(std::function<void()> call);
    // Runs `call` on the window's thread and returns when it ran (at once when already there).
    void Send(std::function<void()> call);

    // A length at 96 dots per inch in the screen's pixels.
    int Scale(int pixels) const;
    // The family of every text of the window.
    static constexpr const wchar_t* kFontFamily = L"Tahoma";

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND AddControl(const wchar_t* cls, const wchar_t* text, DWORD style, int left, int top,
                    int width, int height, HFONT font, WORD id = 0);
    // Sizes a label to show `text` whole in its font.
    void SizeToText(HWND label, const std::wstring& text);

    HWND hwnd_ = nullptr;
    DWORD threadId_ = 0;
    int dpi_ = 96;
    HFONT fontWindow_ = nullptr;   // 11 px regular
    HFONT fontBold_ = nullptr;     // 16 px bold: the status line and the group captions
    HFONT fontCounter_ = nullptr;  // 16 px regular
    HICON iconReiniciar_ = nullptr;
    HICON iconFechar_ = nullptr;
    HBRUSH background_ = nullptr;
    std::map<CounterLabel, HWND> counterLabels_;
    std::function<bool()> canHide_;
    std::map<WORD, std::function<void()>> commands_;
    std::function<void(UINT)> trayCallback_;
    std::map<UINT, std::function<void()>> messages_;
};

}  // namespace lmv::win32
