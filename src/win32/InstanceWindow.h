// The monitor's invisible application window: it bears the title other starts look for
// ("Lumetra Velos"), and a second start asks it to bring the status window forward.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace lmv::win32 {

class InstanceWindow {
public:
    // Made hidden, on the calling thread; `onShow` runs there at every request.
    InstanceWindow(const std::wstring& title, std::function<void()> onShow);
    ~InstanceWindow();
    InstanceWindow(const InstanceWindow&) = delete;
    InstanceWindow& operator=(const InstanceWindow&) = delete;

    HWND Handle() const { return hwnd_; }

    // The top-level window titled `title`, of any program; null when there is none.
    static HWND Find(const std::wstring& title);
    // Asks the monitor that owns `window` to show its status window and lets it take the
    // foreground. False (and nothing asked) when `window` is not a monitor's application
    // window, for instance another program's window with the same title.
    static bool AskToShow(HWND window);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    std::function<void()> onShow_;
};

}  // namespace lmv::win32
