// The status window, its icon's menu and the view, under Wine's null display: the window
// system's own controls, driven through the window procedure as the shell and a user would.
#include "win32/StatusWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "FakeClock.h"
#include "WindowTesting.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"
#include "win32/InstanceWindow.h"
#include "win32/MonitorApplication.h"
#include "win32/TrayIcon.h"
#include "win32/Win32MonitorView.h"
#include "win32/WindowMessages.h"

namespace lmv::win32 {
namespace {

using namespace std::chrono_literals;
using test::PlaceOf;
using test::PumpUntil;
using test::TextOf;

// Compares all four edges one by one, so two rectangles match only when their position and their
// size both agree.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Turns a position and a size into RECT edges. For example, Box(8, 83, 586, 124) gives right 594
// and bottom 207.
RECT Box(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}
// Formats a rectangle as "left,top widthxheight" for failure messages. For example, Box(13, 16,
// 579, 58) prints "13,16 579x58".
std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Sends the WM_COMMAND that a button click or a menu choice produces. SendMessageW runs the window
// procedure before it returns, so the caller can check the effect straight away.
void Click(StatusWindow& window, WORD command) {
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

// Each test gets a fresh window and a view bound to it. The view is declared after the window, so
// it is built after the window and destroyed before the window it refers to.
class StatusWindowTest : public testing::Test {
protected:
    StatusWindow window;
    Win32MonitorView view{window};
};

TEST_F(StatusWindowTest, HasItsCaptionSizeBorderAndControls) {
    ASSERT_TRUE(window.Handle());
    EXPECT_EQ(TextOf(window.Handle()), "lumetra Monitor Velos 2.8");
    RECT client;
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, 602);
    EXPECT_EQ(client.bottom, 363);
    const LONG_PTR style = GetWindowLongPtrW(window.Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the border is fixed";
    EXPECT_TRUE(GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);

    // One expected control: its rectangle in the parent's client coordinates, its text, its font
    // height and whether it is bold.
    struct Control {
        HWND hwnd;
        RECT place;
        const char* text;
        LONG height;  // of the font: negative, the characters' own height
        bool bold;
    };
    const Control controls[] = {
        {window.lblMensagem, Box(13, 16, 579, 58), "", -16, true},
        {window.GroupBox1, Box(8, 83, 586, 124), "Relatório de Execução", -16, true},
        {window.GroupBox2, Box(8, 208, 586, 98), "Relatório de Erros", -16, true},
        {window.BitBtn1, Box(344, 328, 107, 25), "Reiniciar", -11, false},
        {window.BitBtn2, Box(480, 328, 107, 25), "Fechar", -11, false},
        {window.lblPastaAplicacao, Box(13, 328, 319, 25), "", -11, false},
    };
    // PlaceOf maps the control's screen rectangle into client coordinates. The streamed message
    // prints both rectangles when they differ.
    for (const auto& c : controls) {
        EXPECT_TRUE(SameRect(PlaceOf(c.hwnd), c.place))
            << c.text << ": " << Show(PlaceOf(c.hwnd)) << " instead of " << Show(c.place);
        EXPECT_EQ(TextOf(c.hwnd), c.text);
        const LOGFONTW font = test::FontOf(c.hwnd);
        EXPECT_EQ(Narrow(font.lfFaceName), "Tahoma") << c.text;
        EXPECT_EQ(font.lfHeight, c.height) << c.text;
        // Bold is a threshold and not an exact weight: any weight of FW_BOLD or heavier counts as
        // bold.
        EXPECT_EQ(font.lfWeight >= FW_BOLD, c.bold) << c.text;
    }
    // The buttons carry their pictures.
    EXPECT_TRUE(SendMessageW(window.BitBtn1, BM_GETIMAGE, IMAGE_ICON, 0));
    EXPECT_TRUE(SendMessageW(window.BitBtn2, BM_GETIMAGE, IMAGE_ICON, 0));
    // A "&" in a file name on the status line is a character, not a shortcut.
    EXPECT_TRUE(GetWindowLongPtrW(window.lblMensagem, GWL_STYLE) & SS_NOPREFIX);

    // A counter label's expected place is an offset from its group box's top-left corner, not an
    // absolute position.
    struct Counter {
        CounterLabel label;
        RECT group;
        POINT at;  // inside the group box
        const char* text;
    };
    // The group boxes are read from the window itself, so the counter checks follow where the
    // boxes actually are.
    const RECT g1 = PlaceOf(window.GroupBox1), g2 = PlaceOf(window.GroupBox2);
    const Counter counters[] = {
        {CounterLabel::EmailEnviado, g1, {152, 24}, "e-mails foram enviados"},
        {CounterLabel::ConvertidoPDF, g1, {152, 48}, "arquivos foram convertidos para PDF"},
        {CounterLabel::Compactado, g1, {152, 72}, "arquivos foram compactados"},
        {CounterLabel::Descompactado, g1, {152, 96}, "arquivos foram descompactados"},
        {CounterLabel::ErroGravacao, g2, {152, 21}, "erros na gravação do TMP do PDF"},
        {CounterLabel::ConvertidoPDF_ERRO,
         g2,
         {152, 46},
         "arquivos foram convertidos com erro para PDF"},
        {CounterLabel::EmailErro, g2, {152, 71}, "e-mails não foram enviados"},
    };
    for (const auto& c : counters) {
        HWND l = window.CounterLabelFor(c.label);
        const RECT place = PlaceOf(l);
        // For example, EmailEnviado is expected at left 8 + 152 = 160 and top 83 + 24 = 107 when
        // GroupBox1 sits where the check above expects.
        EXPECT_EQ(place.left, c.group.left + c.at.x) << c.text;
        EXPECT_EQ(place.top, c.group.top + c.at.y) << c.text;
        EXPECT_EQ(TextOf(l), c.text);
        EXPECT_EQ(test::FontOf(l).lfHeight, -16) << c.text;
        EXPECT_LT(test::FontOf(l).lfWeight, FW_BOLD) << c.text;
        // Sized to its text before the first cycle, and inside its group box.
        EXPECT_GE(place.right - place.left, test::TextWidthOf(l)) << c.text;
        // The label's bottom must stay at least two pixels above the bottom of its group box.
        EXPECT_LE(place.bottom, c.group.bottom - 2) << c.text;
    }
}

// The same window is closed twice. When it can hide, WM_CLOSE only hides it. When it cannot, the
// window stays visible but minimised. Each pass must end with ShowAndRaise bringing back a visible
// window that is not minimised, so the second pass starts from a known state.
TEST_F(StatusWindowTest, CloseHidesWhileTheIconCanShowItAndMinimisesOtherwise) {
    for (bool canHide : {true, false}) {
        SCOPED_TRACE(canHide ? "with an icon" : "without an icon");
        window.SetCanHide([canHide] { return canHide; });
        window.ShowAndRaise();
        SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(IsWindow(window.Handle())) << "a close never destroys the window";
        EXPECT_EQ(IsWindowVisible(window.Handle()) != FALSE, !canHide);
        EXPECT_EQ(IsIconic(window.Handle()) != FALSE, !canHide);
        window.ShowAndRaise();
        EXPECT_TRUE(IsWindowVisible(window.Handle()));
        EXPECT_FALSE(IsIconic(window.Handle()));
    }
}

// A lone carriage return between the message and its detail becomes CR LF, so the static control
// breaks the line. A trailing lone CR also becomes CR LF, an existing CR LF is not doubled, and
// "&" is kept as a literal character.
TEST_F(StatusWindowTest, StatusLineShowsMessageAndDetailOnTwoLines) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Enviando E-mail\r/app/EDI/ENVIO01.smt", "Enviando E-mail\r\n/app/EDI/ENVIO01.smt"},
        {"Procurando arquivos para enviar E-mail\r", "Procurando arquivos para enviar E-mail\r\n"},
        {"Convertendo\rRELATÓRIO & CIA.TXT", "Convertendo\r\nRELATÓRIO & CIA.TXT"},
        {"já em duas linhas\r\nfica assim", "já em duas linhas\r\nfica assim"},
    };
    for (const auto& c : cases) {
        // The call is made on the window's own thread, so the text is expected on the control at
        // once, with no message pumping.
        view.SetStatusText(c.text);
        EXPECT_EQ(TextOf(window.lblMensagem), c.shown);
    }
}

// Counts are shown with a dot every three digits: 1000 becomes "1.000" and 1234567 becomes
// "1.234.567". A counter that was never set shows "0".
TEST_F(StatusWindowTest, CounterLabelsShowTheCycleCountsSizedToTheirText) {
    test::TempDir app;
    lmv::test::FakeClock clock;
    // The folder must be in place before the form is created, and FormDestroy runs before it is
    // undone below.
    platform::SetApplicationFolder(app.Folder());
    TFrmPrincipal form(view);
    form.FormCreate();
    form.it_iQtdeEmailEnviado = 1000;
    form.it_iQtdeConvertidoPDF_ERRO = 1234567;
    // Sends the form's counters through the view to the labels on this thread.
    form.AtualizarContadores();
    HWND sent = window.CounterLabelFor(CounterLabel::EmailEnviado);
    HWND failed = window.CounterLabelFor(CounterLabel::ConvertidoPDF_ERRO);
    EXPECT_EQ(TextOf(sent), "1.000 e-mails foram enviados");
    EXPECT_EQ(TextOf(failed), "1.234.567 arquivos foram convertidos com erro para PDF");
    EXPECT_EQ(TextOf(window.CounterLabelFor(CounterLabel::Compactado)),
              "0 arquivos foram compactados");
    // A label must widen with longer text: after the update each one is still at least as wide as
    // its measured text.
    for (HWND l : {sent, failed}) {
        const RECT place = PlaceOf(l);
        EXPECT_GE(place.right - place.left, test::TextWidthOf(l)) << TextOf(l);
    }
    form.FormDestroy();
    // Undoes the SetApplicationFolder call above, so later tests do not point at this temporary
    // folder, which is removed when app goes out of scope.
    platform::SetApplicationFolder("");
}

TEST_F(StatusWindowTest, TimerIsTheTwoSecondIntervalSwitchedByTheCore) {
    // Enabling sets the cycle timer to a 2000 ms interval. Disabling only switches it off.
    view.SetTimerEnabled(true);
    EXPECT_TRUE(view.Cycles().Enabled());
    EXPECT_EQ(view.Cycles().Interval(), 2000ms);
    view.SetTimerEnabled(false);
    EXPECT_FALSE(view.Cycles().Enabled());
}

TEST_F(StatusWindowTest, CallsFromAnotherThreadWaitInTheWindowsQueue) {
    std::thread cycle([&] {
        view.SetStatusText("Compactando\rnota.XML");
        view.SetCounterText(CounterLabel::Compactado, "3 arquivos foram compactados");
        view.ProcessMessages();  // off the window's thread: nothing to do, returns at once
    });
    // The join ensures all three calls have returned before any control is read.
    cycle.join();
    // Nothing touched the controls from the other thread...
    EXPECT_EQ(TextOf(window.lblMensagem), "");
    EXPECT_EQ(TextOf(window.CounterLabelFor(CounterLabel::Compactado)),
              "arquivos foram compactados");
    // ...the window's thread carries the calls out, in order, when it takes its messages.
    EXPECT_TRUE(PumpUntil([&] { return TextOf(window.lblMensagem) == "Compactando\r\nnota.XML"; }));
    EXPECT_EQ(TextOf(window.CounterLabelFor(CounterLabel::Compactado)),
              "3 arquivos foram compactados");
}

// The test runs once for the warning box and once for the error box. The box appears on the
// window's thread, but only the calling thread blocks on it, while the window's queue keeps being
// served.
TEST_F(StatusWindowTest, ABoxFromAnotherThreadHoldsThatThreadNotTheWindow) {
    using Show = void (Win32MonitorView::*)(const std::string&, const std::string&);
    for (Show show :
         {Show(&Win32MonitorView::ShowWarningBox), Show(&Win32MonitorView::ShowErrorBox)}) {
        // returned is written by the calling thread and read by the watcher thread, so it must be
        // atomic. queuedRan is written on the window's thread and read by the watcher.
        std::atomic<bool> returned{false};
        test::SeenBox seen;
        bool answeredWhileWaiting = false;
        std::atomic<bool> queuedRan{false};
        bool posted = false;
        // The callback runs on the watcher thread in three steps. On first sight it posts a call
        // to the window and leaves the box open. It keeps declining until that call has run. It
        // then records whether the caller was still blocked and lets the watcher answer OK.
        test::BoxWatcher watcher(window.ThreadId(), [&](HWND box) {
            seen = test::ReadBox(box);
            if (!posted) {
                // The window's queue still moves while the box is up...
                posted = window.Post([&] { queuedRan = true; });
                return false;
            }
            if (!queuedRan) return false;
            // ...while the other thread waits for the box.
            answeredWhileWaiting = !returned;
            return true;
        });
        std::thread cycle([&] {
            (view.*show)("O programa Winrar.exe não foi encontrado", "Aviso do Sistema");
            returned = true;
        });
        // The window lives on this thread, so pumping here is what shows the box and runs the
        // posted call. Pumping stops once the calling thread has come back from the box.
        EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
        cycle.join();
        EXPECT_EQ(seen.caption, "Aviso do Sistema");
        EXPECT_EQ(seen.text, "O programa Winrar.exe não foi encontrado");
        EXPECT_TRUE(queuedRan);
        EXPECT_TRUE(answeredWhileWaiting);
    }
}

TEST_F(StatusWindowTest, CallsQueuedForAWindowThatIsGoneAreDropped) {
    // The call is posted from another thread to a window that is destroyed before this thread ever
    // pumps its messages.
    auto doomed = std::make_unique<StatusWindow>();
    int ran = 0;
    // Post must report that the call was queued, so that the later check that it did not run is
    // meaningful.
    std::thread other([&] { EXPECT_TRUE(doomed->Post([&] { ++ran; })); });
    other.join();
    doomed.reset();  // the queued call goes with the window, unrun and freed
    // The condition never holds, so this simply pumps for 50 ms. Any leftover queued call gets a
    // chance to run before the count is checked.
    PumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(ran, 0);
}

TEST_F(StatusWindowTest, TrayIconMenuAndCallbackDriveTheWindow) {
    window.SetCanHide([] { return true; });
    bool sair = false;
    // The last argument runs when Sair is chosen; here it only records that it happened.
    TrayIcon tray(window, L"lumetramonitorvelos", [&] { sair = true; });

    // The icon's record, as the shell gets it.
    const NOTIFYICONDATAW& data = tray.TrayIconData();
    // The icon record names this window, so the shell's callback messages reach its window
    // procedure.
    EXPECT_EQ(data.hWnd, window.Handle());
    EXPECT_EQ(data.uID, 0u);
    EXPECT_EQ(data.uFlags, 7u);
    EXPECT_EQ(data.uCallbackMessage, 1025u);
    EXPECT_TRUE(data.hIcon);
    // A tip shorter than the limit is kept exactly as given.
    EXPECT_EQ(Narrow(data.szTip), "lumetramonitorvelos");

    HMENU menu = tray.PopupMenu1();
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    struct Item {
        UINT id;
        const char* caption;
    };
    const Item items[] = {{kCmdMaximizar, "&Maximizar Monitor Velos"},
                          {kCmdMinimizar, "&Minimizar Monitor Velos"},
                          {0, ""},
                          {kCmdSair, "Sair"}};
    // The separator is recognised by MFT_SEPARATOR together with id 0. The other entries are
    // matched by command id and caption, where "&" marks the access key.
    for (int k = 0; k < 4; ++k) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID;
        ASSERT_TRUE(GetMenuItemInfoW(menu, UINT(k), TRUE, &info));
        EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, items[k].id == 0) << k;
        EXPECT_EQ(info.wID, items[k].id) << k;
        // The buffer starts zeroed, so an entry with no string, such as the separator, compares
        // equal to "".
        wchar_t caption[64] = {};
        GetMenuStringW(menu, UINT(k), caption, 64, MF_BYPOSITION);
        EXPECT_EQ(Narrow(caption), items[k].caption);
    }

    // The menu's commands arrive at the window procedure.
    Click(window, kCmdMaximizar);
    EXPECT_TRUE(IsWindowVisible(window.Handle()));
    Click(window, kCmdMinimizar);
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    EXPECT_TRUE(IsWindow(window.Handle()));

    // The icon's callback: a click or a double click shows the window; other mouse
    // messages leave it as it is.
    struct Mouse {
        UINT message;
        bool shows;
    };
    for (Mouse m : {Mouse{WM_MOUSEMOVE, false}, Mouse{WM_LBUTTONDOWN, false},
                    Mouse{WM_LBUTTONUP, true}, Mouse{WM_LBUTTONDBLCLK, true}}) {
        // The window is hidden before each case, so the result reflects only this message.
        ShowWindow(window.Handle(), SW_HIDE);
        // The callback uses the same message number as the record's uCallbackMessage, as the shell
        // would send it.
        SendMessageW(window.Handle(), 1025, 0, LPARAM(m.message));
        EXPECT_EQ(IsWindowVisible(window.Handle()) != FALSE, m.shows) << m.message;
    }
    EXPECT_FALSE(sair);
    // Sair runs only the callback given to TrayIcon. sair stays false through every earlier
    // command.
    Click(window, kCmdSair);
    EXPECT_TRUE(sair);
}

TEST_F(StatusWindowTest, LongTipIsCutTo127Characters) {
    // A 200-character tip must come back as 127 characters, which leaves room for the terminator
    // in szTip's 128 characters.
    TrayIcon tray(window, std::wstring(200, L'x'), [] {});
    EXPECT_EQ(std::wstring(tray.TrayIconData().szTip).size(), 127u);
}

// The control keeps the full text. SS_PATHELLIPSIS only affects drawing, replacing the middle of a
// path too wide for the label with an ellipsis.
TEST_F(StatusWindowTest, ShowsTheApplicationFolderWithItsMiddleLeftOutWhenLong) {
    window.SetApplicationFolder(L"C:\\Users\\ana\\AppData\\Local\\lumetraMonitorVelos\\");
    EXPECT_EQ(TextOf(window.lblPastaAplicacao),
              "Pasta: C:\\Users\\ana\\AppData\\Local\\lumetraMonitorVelos\\");
    EXPECT_TRUE(GetWindowLongPtrW(window.lblPastaAplicacao, GWL_STYLE) & SS_PATHELLIPSIS);
}

TEST(InstanceWindow, AnswersAShowRequestOnlyForAMonitorsOwnWindow) {
    // The title includes the process id, so test processes running side by side do not find one
    // another's window.
    const std::wstring title =
        L"Lumetra Velos (teste " + std::to_wstring(GetCurrentProcessId()) + L")";
    int shown = 0;
    InstanceWindow instance(title, [&] { ++shown; });
    ASSERT_TRUE(instance.Handle());
    EXPECT_EQ(InstanceWindow::Find(title), instance.Handle());
    // The window is found by its title even though it is never shown.
    EXPECT_FALSE(IsWindowVisible(instance.Handle()));
    EXPECT_TRUE(InstanceWindow::AskToShow(instance.Handle()));
    // The show request arrives as a message, so the callback runs only once this thread pumps.
    EXPECT_TRUE(PumpUntil([&] { return shown == 1; }));
    // A close from outside (a task list's "end task") leaves it for the next start to find.
    SendMessageW(instance.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(InstanceWindow::Find(title), instance.Handle());

    // Another program's window with the same title is found, but is asked nothing.
    HWND other = CreateWindowExW(0, L"STATIC", L"outro programa", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    // AskToShow answers false for a window that is not an InstanceWindow, and for a null handle.
    EXPECT_FALSE(InstanceWindow::AskToShow(other));
    EXPECT_FALSE(InstanceWindow::AskToShow(nullptr));
    DestroyWindow(other);
    EXPECT_EQ(InstanceWindow::Find(L"Lumetra Velos: nenhuma janela assim"), nullptr);
}

// The application folder of a test, in place before the front end that shows it is made.
struct ApplicationFolderForTest {
    // app is a member, so it is constructed before this body runs, and Folder() is already valid
    // here.
    ApplicationFolderForTest() {
        platform::SetApplicationFolder(app.Folder());
        // The outside programs are there: no stage asks for them with a box.
        app.Write("WinRAR.exe", "");
        app.Write("TXT2PDF.exe", "");
    }
    ~ApplicationFolderForTest() { platform::SetApplicationFolder(""); }
    test::TempDir app;
};

// The whole front end, with the cycle on its thread every 20 ms.
class MonitorApplicationTest : public testing::Test {
protected:
    // Members are built in declaration order. The folder is set before monitor is constructed, and
    // monitor, declared last, is destroyed before the folder setting is undone.
    ApplicationFolderForTest folder;
    const test::TempDir& app = folder.app;
    lmv::test::FakeClock clock;  // the stages' pauses pass at once
    // No application window: tests side by side must not see one another's.
    MonitorApplication monitor{"lumetramonitorvelos", "", 20ms};
};

TEST_F(MonitorApplicationTest, StartsShownAndTheCycleReachesTheWindowFromItsThread) {
    std::atomic<DWORD> cycleThread{0};
    // The observer runs on the cycle thread, so the thread id it records is stored in an atomic.
    monitor.Form().SetStageObserver([&](std::string_view) { cycleThread = GetCurrentThreadId(); });
    monitor.Start();
    EXPECT_TRUE(IsWindowVisible(monitor.Window().Handle()));
    // The EmailErro label showing a count means a cycle has run and its update has reached the
    // window through this thread's queue.
    EXPECT_TRUE(PumpUntil([&] {
        return TextOf(monitor.Window().CounterLabelFor(CounterLabel::EmailErro)) ==
               "0 e-mails não foram enviados";
    }));
    EXPECT_NE(cycleThread.load(), 0u);
    EXPECT_NE(cycleThread.load(), GetCurrentThreadId()) << "the cycle runs beside the window";
    // The folder label shows the same folder the fixture set, after "Pasta: ".
    EXPECT_EQ(TextOf(monitor.Window().lblPastaAplicacao), "Pasta: " + app.Folder());
    Click(monitor.Window(), kCmdFechar);
    // Finish waits up to the bound for the cycle to end, and true means it did.
    EXPECT_TRUE(monitor.Finish(10s));
}

TEST_F(MonitorApplicationTest, FecharAndSairEndTheMessageLoopAndTheCycle) {
    // Each command gets a fresh application. The fixture's monitor is left unstarted.
    for (WORD command : {kCmdFechar, kCmdSair}) {
        SCOPED_TRACE(command);
        MonitorApplication other{"lumetramonitorvelos", "", 20ms};
        other.Start();
        Click(other.Window(), command);
        // The click is handled synchronously, so the end request is already recorded here.
        EXPECT_TRUE(other.Form().EndRequested());
        MSG quit;
        // The command posts WM_QUIT to this thread. Finding and removing it shows that the message
        // loop was told to end.
        EXPECT_TRUE(PumpUntil(
            [&] { return PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }));
        EXPECT_TRUE(other.Finish(10s));
        EXPECT_TRUE(other.View().Cycles().Finished());
    }
}

TEST_F(MonitorApplicationTest, AStageThatHangsDoesNotHoldTheEndBeyondItsBound) {
    // A stage held as by a server that never answers.
    std::promise<void> releaseSignal;
    // release.wait() holds the cycle thread inside EnviarEmails until set_value below.
    std::shared_future<void> release = releaseSignal.get_future().share();
    std::atomic<bool> held{false};
    std::atomic<int> stagesAfterEnd{0};
    monitor.Form().SetStageObserver([&](std::string_view name) {
        // This counts every stage that starts after the end request, including one that is entered
        // after the release.
        if (monitor.Form().EndRequested()) ++stagesAfterEnd;
        if (name != "EnviarEmails") return;
        held = true;
        release.wait();
    });
    monitor.Start();
    ASSERT_TRUE(PumpUntil([&] { return held.load(); }));
    Click(monitor.Window(), kCmdFechar);
    // The window's thread comes back after the bound, with the cycle still in its stage:
    // the program then leaves at once.
    const auto start = std::chrono::steady_clock::now();
    // The cycle is still held, so Finish gives up and returns false. The elapsed time shows it
    // waited out the full 300 ms first.
    EXPECT_FALSE(monitor.Finish(300ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_FALSE(monitor.View().Cycles().Finished());
    // Let go, the cycle starts no further stage and its thread ends by itself.
    releaseSignal.set_value();
    EXPECT_TRUE(PumpUntil([&] { return monitor.View().Cycles().Finished(); }));
    // Zero here shows the cycle started no stage once the end had been requested.
    EXPECT_EQ(stagesAfterEnd, 0);
}

TEST_F(MonitorApplicationTest, AnErrorInTheCycleShowsItsBoxAndStaysOnTheStatusLine) {
    monitor.Form().SetStageObserver([](std::string_view name) {
        // The exception is thrown inside the DescompactarArquivos stage and stops the processing.
        if (name == "DescompactarArquivos") throw std::runtime_error("Disco cheio");
    });
    test::SeenBox seen;
    std::atomic<bool> answered{false};
    // The watcher answers the box as soon as its text is in, recording what it showed.
    test::BoxWatcher watcher(monitor.Window().ThreadId(), [&](HWND box) {
        seen = test::ReadBox(box);
        answered = true;
        return true;
    });
    monitor.Start();
    ASSERT_TRUE(PumpUntil([&] { return monitor.Form().Stopped() && answered; }));
    EXPECT_EQ(seen.text, "Disco cheio");
    EXPECT_EQ(seen.caption, ApplicationTitle());
    EXPECT_TRUE(PumpUntil([&] {
        // The status line keeps "Processamento interrompido" with the exception's text on the
        // second line.
        return TextOf(monitor.Window().lblMensagem) == "Processamento interrompido\r\nDisco cheio";
    }));
    EXPECT_FALSE(monitor.View().Cycles().Enabled());
    // "Reiniciar" starts it again.
    monitor.Form().SetStageObserver(nullptr);
    Click(monitor.Window(), kCmdReiniciar);
    // Reiniciar clears the stopped state of the form.
    EXPECT_TRUE(PumpUntil([&] { return !monitor.Form().Stopped(); }));
    Click(monitor.Window(), kCmdFechar);
    EXPECT_TRUE(monitor.Finish(10s));
}

}  // namespace
}  // namespace lmv::win32
