// The status window and the icon's menu on Qt's offscreen platform.
#include "gui/StatusWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

#include "FakeClock.h"
#include "TempFolder.h"
#include "gui/InstanceChannel.h"
#include "gui/MonitorApplication.h"
#include "gui/QtMonitorView.h"
#include "gui/TrayIcon.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"

namespace lmv::gui {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    // No display is needed: the widgets draw into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: its destructor would run after Qt's own per-thread storage is gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The application must exist before the first widget: it is the first base.
struct WithApplication {
    WithApplication() { App(); }
};

class StatusWindowTest : public WithApplication, public testing::Test {
protected:
    StatusWindow window;
    QtMonitorView view{window};
};

TEST_F(StatusWindowTest, HasItsCaptionSizeBorderAndTexts) {
    EXPECT_EQ(window.windowTitle().toStdString(), "lumetra Monitor Velos 2.8");
    EXPECT_EQ(window.size(), QSize(602, 363));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed border
    Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    auto* g1 = window.findChild<QGroupBox*>("GroupBox1");
    auto* g2 = window.findChild<QGroupBox*>("GroupBox2");
    ASSERT_TRUE(g1 && g2);
    EXPECT_EQ(g1->title().toStdString(), "Relatório de Execução");
    EXPECT_EQ(g1->geometry(), QRect(8, 83, 586, 124));
    EXPECT_EQ(g2->title().toStdString(), "Relatório de Erros");
    EXPECT_EQ(g2->geometry(), QRect(8, 208, 586, 98));
    EXPECT_EQ(window.lblMensagem->geometry(), QRect(13, 16, 579, 58));
    EXPECT_EQ(window.lblMensagem->font().pixelSize(), 16);
    EXPECT_TRUE(window.lblMensagem->font().bold());
    EXPECT_EQ(window.BitBtn1->text().toStdString(), "Reiniciar");
    EXPECT_EQ(window.BitBtn1->geometry(), QRect(344, 328, 107, 25));
    EXPECT_FALSE(window.BitBtn1->icon().isNull());
    EXPECT_EQ(window.BitBtn2->text().toStdString(), "Fechar");
    EXPECT_EQ(window.BitBtn2->geometry(), QRect(480, 328, 107, 25));

    struct Case {
        CounterLabel label;
        QWidget* parent;
        QPoint pos;
        const char* text;
    };
    const Case cases[] = {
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
    for (const auto& c : cases) {
        QLabel* l = window.CounterLabelFor(c.label);
        EXPECT_EQ(l->parentWidget(), c.parent) << c.text;
        EXPECT_EQ(l->pos(), c.pos) << c.text;
        EXPECT_EQ(l->text().toStdString(), c.text);
        EXPECT_EQ(l->font().pixelSize(), 16);
        // Sized to its text before the first cycle, and inside its group box.
        EXPECT_GE(l->width(), l->sizeHint().width()) << c.text;
        EXPECT_LE(l->geometry().bottom(), c.parent->height() - 2) << c.text;
    }
}

TEST_F(StatusWindowTest, CloseOnlyHides) {
    window.show();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(window.close());      // the close is refused...
    EXPECT_FALSE(window.isVisible());  // ...and the window hidden
    window.ShowAndRaise();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(StatusWindowTest, WithoutANotificationAreaCloseMinimisesAndShowingRestores) {
    window.SetCanHide([] { return false; });
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible()) << "nothing could ever show a hidden window again";
    EXPECT_TRUE(window.isMinimized());
    window.ShowAndRaise();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(StatusWindowTest, StatusLineShowsMessageAndDetailOnTwoLines) {
    view.SetStatusText("Enviando E-mail\r/app/EDI/ENVIO01.smt");
    EXPECT_EQ(window.lblMensagem->text().toStdString(), "Enviando E-mail\n/app/EDI/ENVIO01.smt");
    view.SetStatusText("Procurando arquivos para enviar E-mail\r");
    EXPECT_EQ(window.lblMensagem->text().toStdString(), "Procurando arquivos para enviar E-mail\n");
}

TEST_F(StatusWindowTest, CounterLabelsShowTheCycleCounts) {
    test::TempFolder app;
    test::FakeClock clock;
    platform::SetApplicationFolder(app.Folder());
    TFrmPrincipal form(view);
    form.FormCreate();
    form.it_iQtdeEmailEnviado = 1000;
    form.AtualizarContadores();
    QLabel* l = window.CounterLabelFor(CounterLabel::EmailEnviado);
    EXPECT_EQ(l->text().toStdString(), "1.000 e-mails foram enviados");
    EXPECT_GE(l->width(), l->sizeHint().width());  // sized to its text
    platform::SetApplicationFolder("");
}

TEST_F(StatusWindowTest, TimerIsTheTwoSecondIntervalSwitchedByTheCore) {
    view.SetTimerEnabled(true);
    EXPECT_TRUE(view.Cycles().Enabled());
    EXPECT_EQ(view.Cycles().Interval(), std::chrono::milliseconds(2000));
    view.SetTimerEnabled(false);
    EXPECT_FALSE(view.Cycles().Enabled());
}

TEST_F(StatusWindowTest, TrayMenuHasItsItemsInOrderAndTheTip) {
    bool sair = false;
    TrayIcon tray(window, QStringLiteral("lumetramonitorvelos"), [&] { sair = true; });
    auto actions = tray.PopupMenu1().actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text().toStdString(), "&Maximizar Monitor Velos");
    EXPECT_EQ(actions[1]->text().toStdString(), "&Minimizar Monitor Velos");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text().toStdString(), "Sair");
    EXPECT_EQ(tray.Icon().toolTip().toStdString(), "lumetramonitorvelos");

    actions[0]->trigger();
    EXPECT_TRUE(window.isVisible());
    actions[1]->trigger();
    EXPECT_FALSE(window.isVisible());
    emit tray.Icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    window.close();
    // A single click shows it too: status-notifier desktops never report a double click.
    emit tray.Icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    window.close();
    emit tray.Icon().activated(QSystemTrayIcon::Context);  // the menu's business
    EXPECT_FALSE(window.isVisible());
    actions[3]->trigger();
    EXPECT_TRUE(sair);
}

TEST_F(StatusWindowTest, LongTipIsCutTo127Characters) {
    TrayIcon tray(window, QString(200, QLatin1Char('x')), [] {});
    EXPECT_EQ(tray.Icon().toolTip().size(), 127);
}

}  // namespace
}  // namespace lmv::gui

namespace lmv::gui {
namespace {

// Rows of `image` (a group box drawn alone) that hold ink: pixels unlike the top-right corner,
// which only the background reaches.
struct Ink {
    explicit Ink(const QImage& image) : image_(image), back_(image.pixel(image.width() - 1, 0)) {}
    bool At(int x, int y) const { return image_.pixel(x, y) != back_; }
    // The first row from `top` down with ink in the columns [left, right); -1 when none.
    int FirstRow(int left, int right, int top = 0) const {
        for (int y = top; y < image_.height(); ++y)
            for (int x = left; x < right; ++x)
                if (At(x, y)) return y;
        return -1;
    }
    const QImage& image_;
    QRgb back_;
};

TEST_F(StatusWindowTest, GroupBoxCaptionsSitOnTheTopBorderAndContentClearsTheFrame) {
    window.show();
    for (const char* name : {"GroupBox1", "GroupBox2"}) {
        auto* box = window.findChild<QGroupBox*>(name);
        ASSERT_TRUE(box) << name;
        const QImage image = box->grab().toImage();
        // Hide the labels' own ink from the frame's scan: look only right of the captions
        // and left of the labels.
        const Ink ink(image);
        const int frameTop = ink.FirstRow(box->width() - 60, box->width() - 20);
        const int captionTop = ink.FirstRow(10, 60);
        ASSERT_GE(frameTop, 0) << name;
        ASSERT_GE(captionTop, 0) << name;
        // The caption straddles the border: it begins above the frame's line and its letters
        // reach below it.
        EXPECT_LT(captionTop, frameTop) << name;
        EXPECT_GT(box->fontMetrics().height() + captionTop, frameTop + 2) << name;
        // The border is cut where the caption stands: ink left of the caption's gap, none in
        // the blank just before its first letter.
        EXPECT_TRUE(ink.At(4, frameTop)) << name;
        EXPECT_FALSE(ink.At(9, frameTop)) << name;
        // The first counter line keeps clear of the frame: blank rows between them.
        int frameEnd = frameTop;
        while (ink.At(box->width() - 40, frameEnd + 1)) ++frameEnd;
        QLabel* first = box->findChildren<QLabel*>().value(0);
        ASSERT_TRUE(first);
        // Columns right of the caption, so its letters do not count.
        const int left = 16 + box->fontMetrics().horizontalAdvance(box->title());
        const int labelInk = ink.FirstRow(left, left + 40, frameEnd + 1);
        EXPECT_GE(labelInk - frameEnd, 3) << name;
    }
}

TEST_F(StatusWindowTest, TextsUseTahomaMetricsSoTheDesignedWidthsFit) {
    // The installation's font package is part of the set-up: its absence is a failure here.
    EXPECT_EQ(StatusWindow::FontFamily().toStdString(), "Tahoma");
    // The designed widths of the counter labels, measured in Tahoma.
    struct Case {
        CounterLabel label;
        int designed;
    };
    for (const Case& c :
         {Case{CounterLabel::EmailEnviado, 165}, Case{CounterLabel::ConvertidoPDF, 262},
          Case{CounterLabel::Compactado, 204}, Case{CounterLabel::Descompactado, 228},
          Case{CounterLabel::ErroGravacao, 241}, Case{CounterLabel::ConvertidoPDF_ERRO, 331}}) {
        QLabel* l = window.CounterLabelFor(c.label);
        EXPECT_NEAR(l->width(), c.designed, 8) << l->text().toStdString();
    }
    // Bold texts (status line, captions) draw heavier strokes, not only wider spacing.
    auto inkOf = [](bool bold) {
        QFont font(StatusWindow::FontFamily());
        font.setPixelSize(16);
        font.setBold(bold);
        QImage image(400, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(4, 18, QStringLiteral("Procurando arquivos para compactar"));
        p.end();
        long dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += 255 - qGray(image.pixel(x, y));
        return dark;
    };
    EXPECT_GT(double(inkOf(true)), 1.2 * double(inkOf(false)));
}

TEST_F(StatusWindowTest, ShowsTheApplicationFolderSmallAndWholeInItsTip) {
    window.SetApplicationFolder(QStringLiteral("/opt/lumetra/"));
    EXPECT_EQ(window.lblPastaAplicacao->text().toStdString(), "Pasta: /opt/lumetra/");
    const QString deep = QStringLiteral("/srv/") + QString(300, QLatin1Char('p')) + "/app/";
    window.SetApplicationFolder(deep);
    EXPECT_EQ(window.lblPastaAplicacao->toolTip(), deep);
    EXPECT_TRUE(window.lblPastaAplicacao->text().endsWith(QStringLiteral("/app/")));
    EXPECT_LE(window.lblPastaAplicacao->sizeHint().width(), window.lblPastaAplicacao->width());
    // Left of the buttons, never over a designed control.
    EXPECT_LT(window.lblPastaAplicacao->geometry().right(), window.BitBtn1->x());
    for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == window.lblPastaAplicacao) continue;
        EXPECT_FALSE(other->geometry().intersects(window.lblPastaAplicacao->geometry()))
            << other->objectName().toStdString();
    }
}

// Runs the window's events until `done` holds or ten seconds passed.
bool PumpUntil(const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Modal boxes run a loop of their own inside the window's thread: a watcher looks at the
// box in front from within that loop and lets the test answer it.
class BoxWatcher {
public:
    explicit BoxWatcher(std::function<void(QMessageBox&)> onBox) : onBox_(std::move(onBox)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                onBox_(*box);
        });
        timer_.start();
    }

private:
    std::function<void(QMessageBox&)> onBox_;
    QTimer timer_;
};

// The whole front end, with the cycle on its thread every 20 ms and a stage that can be held.
class WorkerWindowTest : public WithApplication, public testing::Test {
protected:
    WorkerWindowTest() {
        platform::SetApplicationFolder(app.Folder());
        // The outside programs are there: no stage asks for them with a box.
        app.Write("WinRAR.exe", "");
        app.Write("TXT2PDF.exe", "");
        monitor.Form().SetStageObserver([this](std::string_view name) {
            if (name != holdIn) return;
            held = true;
            release.wait();
            held = false;
        });
    }
    ~WorkerWindowTest() override {
        if (!released) Release();
        EXPECT_TRUE(monitor.Finish(std::chrono::seconds(10)));
        platform::SetApplicationFolder("");
    }
    void Release() {
        released = true;
        releaseSignal.set_value();
    }

    test::TempFolder app;
    test::FakeClock clock;  // the stages' pauses pass at once
    MonitorApplication monitor{"lumetramonitorvelos", std::chrono::milliseconds(20)};
    std::string holdIn;
    std::promise<void> releaseSignal;
    std::shared_future<void> release = releaseSignal.get_future().share();
    std::atomic<bool> held{false};
    bool released = false;
};

TEST_F(WorkerWindowTest, TheWindowAnswersWhileAStageIsHeld) {
    std::vector<std::string> boxes;
    BoxWatcher watcher([&](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        box.accept();
    });
    holdIn = "EnviarEmails";
    monitor.Start();
    StatusWindow& w = monitor.Window();
    ASSERT_TRUE(PumpUntil([&] { return held.load(); }));
    // What the cycle showed before the stage reached the window through its queue.
    EXPECT_TRUE(PumpUntil([&] {
        return w.CounterLabelFor(CounterLabel::EmailErro)->text() ==
               QStringLiteral("0 e-mails não foram enviados");
    }));
    // A queued call runs, a repaint happens and a button click is handled, all while held.
    bool queuedRan = false;
    QMetaObject::invokeMethod(
        &w, [&] { queuedRan = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(PumpUntil([&] { return queuedRan; }));
    w.lblMensagem->repaint();
    w.BitBtn1->click();  // "Reiniciar": returns without waiting for the cycle
    EXPECT_TRUE(held);
    EXPECT_TRUE(monitor.Form().CycleRunning());
    Release();
    EXPECT_TRUE(PumpUntil([&] { return !monitor.Form().CycleRunning(); }));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(WorkerWindowTest, ABoxFromTheCycleHoldsTheCycleNotTheWindow) {
    std::atomic<bool> boxClosed{false};
    monitor.Form().SetStageObserver([&](std::string_view name) {
        if (name != "CompactarArquivos" || boxClosed) return;
        monitor.Form().View().ShowWarningBox("O programa Winrar.exe não foi encontrado",
                                             "Aviso do Sistema");
        boxClosed = true;
    });
    std::string title;
    bool queuedRan = false, posted = false, cycleWaited = false;
    BoxWatcher watcher([&](QMessageBox& box) {
        title = box.windowTitle().toStdString();
        if (!posted) {
            // The window's queue still moves while the box is up...
            posted = true;
            QMetaObject::invokeMethod(
                &monitor.Window(), [&] { queuedRan = true; }, Qt::QueuedConnection);
        } else if (queuedRan) {
            // ...while the cycle waits for the box.
            cycleWaited = !boxClosed;
            box.accept();
        }
    });
    monitor.Start();
    EXPECT_TRUE(PumpUntil([&] { return boxClosed.load(); }));
    EXPECT_EQ(title, "Aviso do Sistema");
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(cycleWaited);
}

TEST_F(WorkerWindowTest, AnErrorInTheCycleShowsItsBoxAndStaysOnTheStatusLine) {
    monitor.Form().SetStageObserver([](std::string_view name) {
        if (name == "DescompactarArquivos") throw std::runtime_error("Disco cheio");
    });
    std::string text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    BoxWatcher watcher([&](QMessageBox& box) {
        text = box.text().toStdString();
        title = box.windowTitle().toStdString();
        icon = box.icon();
        box.accept();
    });
    monitor.Start();
    ASSERT_TRUE(PumpUntil([&] { return monitor.Form().Stopped() && !text.empty(); }));
    EXPECT_EQ(text, "Disco cheio");
    EXPECT_EQ(title, ApplicationTitle());
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(PumpUntil([&] {
        return monitor.Window().lblMensagem->text() ==
               QStringLiteral("Processamento interrompido\nDisco cheio");
    }));
    EXPECT_FALSE(monitor.View().Cycles().Enabled());
}

TEST(InstanceChannel, ASecondStartOnTheFolderShowsTheRunningMonitorsWindow) {
    App();
    test::TempFolder app;
    int shown = 0;
    InstanceChannel channel;
    ASSERT_TRUE(channel.Listen(app.Folder(), [&] { ++shown; }));
    EXPECT_TRUE(InstanceChannel::AskToShow(app.Folder()));
    EXPECT_TRUE(PumpUntil([&] { return shown == 1; }));

    // Another folder has no monitor: the ask ends at once with false.
    test::TempFolder other;
    EXPECT_NE(InstanceChannel::SocketPath(other.Folder()),
              InstanceChannel::SocketPath(app.Folder()));
    EXPECT_FALSE(InstanceChannel::AskToShow(other.Folder()));
    // The socket lives in the user's own runtime folder.
    const QFileInfo folder(QFileInfo(InstanceChannel::SocketPath(app.Folder())).path());
    EXPECT_EQ(folder.permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFileDevice::Permissions());
}

}  // namespace
}  // namespace lmv::gui
