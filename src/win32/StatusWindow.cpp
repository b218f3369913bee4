// The status window, laid out at the pixel positions the installation's users know, with the
// system's own controls: static labels, group boxes and push buttons.
#include "win32/StatusWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "monitor/AppTexts.h"
#include "win32/WideText.h"
#include "win32/WindowMessages.h"

namespace lmv::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"LumetraVelosStatusWindow";

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

void RegisterWindowClass(WNDPROC proc) {
    static const bool registered = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = Instance();
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = LoadIconW(Instance(), L"MAINICON");
        wc.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    static_cast<void>(registered);
}

// A label's text from a core text: a lone CR starts a new line, as the core means it.
std::wstring WithLineBreaks(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    for (std::size_t k = 0; k < text.size(); ++k) {
        out += text[k];
        if (text[k] == L'\r' && (k + 1 == text.size() || text[k + 1] != L'\n')) out += L'\n';
    }
    return out;
}

// Each counter's label: its group, its top within the group and its designed width.
struct CounterPlace {
    int group;
    CounterLabel label;
    int top;
    int width;
};
constexpr CounterPlace kCounterPlaces[] = {
    {1, CounterLabel::EmailEnviado, 24, 165}, {1, CounterLabel::ConvertidoPDF, 48, 262},
    {1, CounterLabel::Compactado, 72, 204},   {1, CounterLabel::Descompactado, 96, 228},
    {2, CounterLabel::ErroGravacao, 21, 241}, {2, CounterLabel::ConvertidoPDF_ERRO, 46, 331},
    {2, CounterLabel::EmailErro, 71, 210},
};

// The two group boxes: left, top, width, height.
constexpr RECT kGroup1{8, 83, 8 + 586, 83 + 124};
constexpr RECT kGroup2{8, 208, 8 + 586, 208 + 98};

}  // namespace

StatusWindow::StatusWindow() : threadId_(GetCurrentThreadId()) {
    RegisterWindowClass(&StatusWindow::WindowProc);
    if (HDC screen = GetDC(nullptr)) {
        dpi_ = std::max(96, GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    auto font = [this](int pixels, bool bold) {
        return CreateFontW(-Scale(pixels), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, kFontFamily);
    };
    fontWindow_ = font(11, false);
    fontBold_ = font(16, true);
    fontCounter_ = font(16, false);
    background_ = GetSysColorBrush(COLOR_BTNFACE);

    // The designed 602 x 339, and one counter line more for the failed e-mails below the
    // error counters; the buttons moved down with it. Fixed border, the system menu and the
    // close box only.
    // Not clipping its children: the group boxes leave their inside to the window's
    // background (see WM_ERASEBKGND).
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, Scale(602), Scale(363)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    hwnd_ = CreateWindowExW(exStyle, kWindowClass, Widen(kWindowCaption).c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, Instance(), this);
    if (!hwnd_) return;
    SendMessageW(hwnd_, WM_SETFONT, WPARAM(fontWindow_), FALSE);

    // The group boxes lie below the labels in them and never draw over them.
    GroupBox1 = AddControl(L"BUTTON", Widen(kExecutionReportCaption).c_str(),
                           BS_GROUPBOX | WS_CLIPSIBLINGS, kGroup1.left, kGroup1.top,
                           kGroup1.right - kGroup1.left, kGroup1.bottom - kGroup1.top, fontBold_);
    GroupBox2 = AddControl(L"BUTTON", Widen(kErrorReportCaption).c_str(),
                           BS_GROUPBOX | WS_CLIPSIBLINGS, kGroup2.left, kGroup2.top,
                           kGroup2.right - kGroup2.left, kGroup2.bottom - kGroup2.top, fontBold_);

    // No prefix anywhere: a "&" in a file name is shown as it is.
    lblMensagem = AddControl(L"STATIC", L"", SS_CENTER | SS_NOPREFIX | SS_EDITCONTROL, 13, 16, 579,
                             58, fontBold_);

    for (const auto& place : kCounterPlaces) {
        const RECT& group = place.group == 1 ? kGroup1 : kGroup2;
        HWND label = AddControl(L"STATIC", Widen(CounterSentence(place.label)).c_str(),
                                SS_LEFTNOWORDWRAP | SS_NOPREFIX, group.left + 152,
                                group.top + place.top, place.width, 19, fontCounter_);
        // The label takes the size of its text from the start: no designed width can clip it.
        SizeToText(label, Widen(CounterSentence(place.label)));
        counterLabels_[place.label] = label;
    }

    BitBtn1 = AddControl(L"BUTTON", L"Reiniciar", BS_PUSHBUTTON | WS_TABSTOP, 344, 328, 107, 25,
                         fontWindow_, kCmdReiniciar);
    BitBtn2 = AddControl(L"BUTTON", L"Fechar", BS_PUSHBUTTON | WS_TABSTOP, 480, 328, 107, 25,
                         fontWindow_, kCmdFechar);
    // The buttons' pictures come with the program's resources.
    auto icon = [this](const wchar_t* name) {
        return static_cast<HICON>(
            LoadImageW(Instance(), name, IMAGE_ICON, Scale(16), Scale(16), LR_DEFAULTCOLOR));
    };
    iconReiniciar_ = icon(L"ICON_REINICIAR");
    iconFechar_ = icon(L"ICON_FECHAR");
    if (iconReiniciar_) SendMessageW(BitBtn1, BM_SETIMAGE, IMAGE_ICON, LPARAM(iconReiniciar_));
    if (iconFechar_) SendMessageW(BitBtn2, BM_SETIMAGE, IMAGE_ICON, LPARAM(iconFechar_));

    // Small and out of the way, left of the buttons; a long folder loses its middle.
    lblPastaAplicacao = AddControl(
        L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS | SS_CENTERIMAGE | SS_NOTIFY, 13,
        328, 319, 25, fontWindow_);

    // Below every other control in the order of siblings: the labels inside them stay on top.
    for (HWND group : {GroupBox1, GroupBox2})
        SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

StatusWindow::~StatusWindow() {
    if (hwnd_) {
        // Calls still queued for the window are dropped with it.
        MSG m;
        while (PeekMessageW(&m, hwnd_, kRunCallMessage, kRunCallMessage, PM_REMOVE))
            if (m.wParam == 0) delete reinterpret_cast<std::function<void()>*>(m.lParam);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (HGDIOBJ font : {fontWindow_, fontBold_, fontCounter_})
        if (font) DeleteObject(font);
    for (HICON icon : {iconReiniciar_, iconFechar_})
        if (icon) DestroyIcon(icon);
}

int StatusWindow::Scale(int pixels) const {
    return MulDiv(pixels, dpi_, 96);
}

HWND StatusWindow::AddControl(const wchar_t* cls, const wchar_t* text, DWORD style, int left,
                              int top, int width, int height, HFONT font, WORD id) {
    HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, Scale(left),
                                   Scale(top), Scale(width), Scale(height), hwnd_,
                                   reinterpret_cast<HMENU>(UINT_PTR(id)), Instance(), nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
    return control;
}

void StatusWindow::SizeToText(HWND label, const std::wstring& text) {
    SIZE size{0, 0};
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(label, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, std::max<LONG>(size.cx, 1),
                 std::max<LONG>(size.cy, Scale(19)), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void StatusWindow::SetStatusText(const std::wstring& text) {
    ShowWindow(lblMensagem, SW_SHOWNA);
    SetWindowTextW(lblMensagem, WithLineBreaks(text).c_str());
    // Painted now, not at the next paint cycle: the cycle may hold the window's thread.
    InvalidateRect(lblMensagem, nullptr, TRUE);
    UpdateWindow(lblMensagem);
}

void StatusWindow::SetCounterText(CounterLabel label, const std::wstring& text) {
    HWND l = CounterLabelFor(label);
    // Sized first, then written and painted whole: a label painted at its old width and then
    // widened would show only the strip it gained.
    SizeToText(l, text);
    SetWindowTextW(l, text.c_str());
    InvalidateRect(l, nullptr, TRUE);
}

void StatusWindow::SetApplicationFolder(const std::wstring& folder) {
    SetWindowTextW(lblPastaAplicacao, (L"Pasta: " + folder).c_str());
    // The whole folder in the label's tip.
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                               nullptr, Instance(), nullptr);
    if (!tip) return;
    std::wstring whole = folder;
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hwnd_;
    info.uId = reinterpret_cast<UINT_PTR>(lblPastaAplicacao);
    info.lpszText = whole.data();
    SendMessageW(tip, TTM_ADDTOOLW, 0, LPARAM(&info));
}

void StatusWindow::CenterOnScreen() {
    RECT frame;
    GetWindowRect(hwnd_, &frame);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &screen)) return;
    const RECT& work = screen.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void StatusWindow::ShowAndRaise() {
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    ShowWindow(hwnd_, SW_SHOW);
    BringWindowToTop(hwnd_);
    SetForegroundWindow(hwnd_);
}

bool StatusWindow::Post(std::function<void()> call) {
    auto owned = std::make_unique<std::function<void()>>(std::move(call));
    if (!hwnd_ || !PostMessageW(hwnd_, kRunCallMessage, 0, LPARAM(owned.get()))) return false;
    owned.release();  // the window's thread deletes it
    return true;
}

void StatusWindow::Send(std::function<void()> call) {
    if (OnWindowThread()) {
        call();
        return;
    }
    // Returns at once, without the call, when the window is gone.
    if (hwnd_) SendMessageW(hwnd_, kRunCallMessage, 1, LPARAM(&call));
}

LRESULT CALLBACK StatusWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        static_cast<StatusWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<StatusWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->hwnd_ == hwnd) return self->Handle(message, wParam, lParam);
    if (message == kRunCallMessage && wParam == 0)
        delete reinterpret_cast<std::function<void()>*>(lParam);  // the window is going
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT StatusWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunCallMessage: {
            // wParam 0: posted, the window owns the call; 1: sent, the sender does.
            std::unique_ptr<std::function<void()>> owned;
            auto* call = reinterpret_cast<std::function<void()>*>(lParam);
            if (wParam == 0) owned.reset(call);
            (*call)();
            return 0;
        }
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            if (id == IDCANCEL) {  // Esc: as the close box
                PostMessageW(hwnd_, WM_CLOSE, 0, 0);
                return 0;
            }
            if (auto it = commands_.find(id); it != commands_.end() && it->second) {
                it->second();
                return 0;
            }
            break;
        }
        case kTrayCallbackMessage:
            if (trayCallback_) trayCallback_(UINT(LOWORD(lParam)));
            break;  // and the default handling after it
        case WM_CLOSE:
            // No close ends the monitor: only "Fechar" and "Sair" do.
            if (!canHide_ || canHide_()) {
                ShowWindow(hwnd_, SW_HIDE);
            } else {
                // With nothing on the desktop to show a hidden window again, it is minimised.
                ShowWindow(hwnd_, SW_MINIMIZE);
            }
            return 0;
        case WM_ERASEBKGND: {
            // The background everywhere but under the labels and buttons, which paint their own:
            // a repaint of the window never wipes a label that is not repainted with it. The
            // group boxes draw only their frame and caption, so their inside is painted here.
            HDC dc = reinterpret_cast<HDC>(wParam);
            const int saved = SaveDC(dc);
            for (HWND child = GetWindow(hwnd_, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                if (child == GroupBox1 || child == GroupBox2 || !IsWindowVisible(child)) continue;
                RECT r;
                GetWindowRect(child, &r);
                MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
                ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
            }
            RECT client;
            GetClientRect(hwnd_, &client);
            FillRect(dc, &client, background_);
            RestoreDC(dc, saved);
            return 1;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(HWND(lParam) == lblPastaAplicacao ? COLOR_GRAYTEXT
                                                                           : COLOR_BTNTEXT));
            return LRESULT(background_);
        }
        default:
            if (auto it = messages_.find(message); it != messages_.end() && it->second)
                it->second();
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace lmv::win32
