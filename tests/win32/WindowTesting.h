// What the Windows front end's tests share: a bounded message pump, the geometry and texts of
// controls, and a watcher that answers the message boxes a thread puts up.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "win32/WideText.h"

namespace lmv::win32::test {

// A folder of its own below the user's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> serial{0};
        path_ = std::filesystem::temp_directory_path() /
                ("lmv-win32-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(serial++) + "-" + std::to_string(GetTickCount64()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // As the platform layer takes a folder: UTF-8, ending with a separator.
    std::string Folder() const { return Narrow(path_.wstring()) + "\\"; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / Widen(name), std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

// Lets this thread's messages through until `done` holds, at most `bound`.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    return true;
}

inline std::string TextOf(HWND hwnd) {
    std::wstring text(std::size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return Narrow(text);
}

// A child's rectangle in its parent's client coordinates.
inline RECT PlaceOf(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(HGDIOBJ(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// The width the control's own font gives its text.
inline LONG TextWidthOf(HWND control) {
    std::wstring text = Widen(TextOf(control));
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

// A message box as the user sees it: its caption and its text.
struct SeenBox {
    std::string caption;
    std::string text;
};

inline SeenBox ReadBox(HWND box) {
    SeenBox seen{TextOf(box), {}};
    // The text is the box's longest static text (the icon is a static control too).
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(child, cls, 16);
            auto* seen = reinterpret_cast<SeenBox*>(out);
            if (std::wstring_view(cls) == L"Static") {
                std::string text = TextOf(child);
                if (text.size() > seen->text.size()) seen->text = text;
            }
            return TRUE;
        },
        LPARAM(&seen));
    return seen;
}

// The message box a thread shows; null when there is none.
inline HWND BoxOfThread(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM out) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(hwnd, cls, 16);
            if (std::wstring_view(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
            *reinterpret_cast<HWND*>(out) = hwnd;
            return FALSE;
        },
        LPARAM(&found));
    return found;
}

// Watches `thread` from a thread of its own and hands every box it puts up, once its texts
// are in, to `onBox`, which says whether to answer it with OK now (else it is offered again a
// moment later).
class BoxWatcher {
public:
    BoxWatcher(DWORD thread, std::function<bool(HWND)> onBox)
        : watcher_([this, thread, onBox = std::move(onBox)] {
              while (!stop_) {
                  HWND box = BoxOfThread(thread);
                  if (box && !ReadBox(box).text.empty() && onBox(box))
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~BoxWatcher() {
        stop_ = true;
        watcher_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

}  // namespace lmv::win32::test
