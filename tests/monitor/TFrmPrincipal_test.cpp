// The processing cycle, without a display and without real pauses.
#include "monitor/TFrmPrincipal.h"

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "platform/paths.h"

namespace lmv {
namespace {

// The constructor sets the folder and runs FormCreate, so every test starts from a created form.
// The observer records each stage name and throws when that name equals failIn, so an empty failIn
// never fails. FakeClock makes the stages' pauses pass at once.
class CycleTest : public testing::Test {
protected:
    CycleTest() {
        platform::SetApplicationFolder(app.Folder());
        form.FormCreate();
        form.SetStageObserver([this](std::string_view name) {
            stages.emplace_back(name);
            if (name == failIn) throw std::runtime_error("Access violation at address 0040");
        });
    }
    ~CycleTest() override { platform::SetApplicationFolder(""); }

    test::TempFolder app;
    test::FakeClock clock;
    test::RecordingView view;
    TFrmPrincipal form{view};
    std::vector<std::string> stages;
    std::string failIn;
};

// The seven stage names in the order one full cycle runs them.
const std::vector<std::string> kOrder = {
    "AtualizarContadores", "CompactarArquivos", "DescompactarArquivos", "ConverterTXTparaPDF",
    "ExcluirArquivosTMP",  "EnviarEmails",      "EnviarRelatorioDiario"};

// view.timer logs each timer switch; it is cleared after creation so that only the cycle's own
// switches remain, off at entry and on at exit. The hook checks that the timer is off at every
// message pump.
TEST_F(CycleTest, RunsTheSevenStagesInOrderWithTheTimerOff) {
    EXPECT_TRUE(view.TimerOn());                   // armed at creation
    EXPECT_TRUE(form.it_bExcutarAberturaSistema);  // the start-up report is still due
    view.timer.clear();
    view.onProcessMessages = [&] { EXPECT_FALSE(view.TimerOn()); };
    form.TimerProcessaTimer();
    EXPECT_EQ(stages, kOrder);
    EXPECT_GE(view.processed, 7);
    EXPECT_EQ(view.timer, (std::vector<bool>{false, true}));
    EXPECT_FALSE(form.it_bExcutarAberturaSistema) << "the report stage took the start-up report";
}

// The nested tick finds a cycle already running and returns without running any stage, so each
// stage is recorded once, not twice.
TEST_F(CycleTest, ATickDuringACycleNeverNestsAnotherCycle) {
    bool clicked = false;
    view.onProcessMessages = [&] {
        if (clicked) return;
        clicked = true;
        form.BitBtn1Click();        // "Reiniciar" re-arms the timer mid-cycle...
        form.TimerProcessaTimer();  // ...and its tick arrives while the cycle still runs
    };
    form.TimerProcessaTimer();
    EXPECT_EQ(stages, kOrder);
}

// A throw in the second stage skips the five stages after it and leaves the timer off.
// BitBtn1Click then clears the stop and its reason, zeroes the counters and re-arms the timer.
TEST_F(CycleTest, AnEscapingErrorStopsTheCycleAndTheTimerUntilReiniciar) {
    failIn = "CompactarArquivos";
    form.it_iQtdeCompactado = 5;
    view.timer.clear();
    form.TimerProcessaTimer();
    EXPECT_EQ(stages, (std::vector<std::string>{"AtualizarContadores", "CompactarArquivos"}));
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].text, "Access violation at address 0040");
    EXPECT_EQ(view.errors[0].caption, ApplicationTitle());
    // The status line says so too, instead of the last stage's status.
    EXPECT_EQ(view.statuses.back(), "Processamento interrompido\rAccess violation at address 0040");
    EXPECT_EQ(form.StopReason(), "Access violation at address 0040");
    EXPECT_FALSE(view.TimerOn());
    EXPECT_TRUE(form.Stopped());
    EXPECT_EQ(form.it_iQtdeCompactado, 5);  // work done before the error stays

    failIn.clear();
    stages.clear();
    form.BitBtn1Click();
    EXPECT_TRUE(view.TimerOn());
    EXPECT_FALSE(form.Stopped());
    EXPECT_EQ(view.statuses.back(), "Processamento reiniciado\r");
    EXPECT_EQ(form.StopReason(), "");
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
    form.TimerProcessaTimer();
    EXPECT_EQ(stages, kOrder);
}

// The reset happens when ExcluirArquivosTMP is reached: 9 e-mails become 0, and EnviarEmails then
// adds 1, giving 1; the PDF errors go from 4 to 0.
TEST_F(CycleTest, ReiniciarMidCycleZeroesAtThatPoint) {
    form.it_iQtdeEmailEnviado = 9;
    form.it_iQtdeConvertidoPDF_ERRO = 4;
    form.SetStageObserver([&](std::string_view name) {
        if (name == "ExcluirArquivosTMP") form.BitBtn1Click();
        if (name == "EnviarEmails") ++form.it_iQtdeEmailEnviado;  // counted after the reset
    });
    form.TimerProcessaTimer();
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF_ERRO, 0);
}

// BitBtn2Click asks to quit once and turns the timer off; the stage in progress still finishes.
TEST_F(CycleTest, FecharDuringACycleStartsNoFurtherStage) {
    form.SetStageObserver([&](std::string_view name) {
        stages.emplace_back(name);
        if (name == "CompactarArquivos") form.BitBtn2Click();
    });
    view.timer.clear();
    form.TimerProcessaTimer();
    // The stage in hand finishes; the jobs of the later stages wait for the next start.
    EXPECT_EQ(stages, (std::vector<std::string>{"AtualizarContadores", "CompactarArquivos"}));
    EXPECT_EQ(view.quitRequests, 1);
    EXPECT_FALSE(view.TimerOn());
    form.TimerProcessaTimer();  // a late tick starts nothing
    EXPECT_EQ(stages.size(), 2u);
}

// Groups of three digits are separated by '.': 1234567 becomes "1.234.567", while 999 and 0 get no
// separator.
TEST_F(CycleTest, CountersAreShownWithThousandsSeparators) {
    form.it_iQtdeEmailEnviado = 0;
    form.it_iQtdeErroGravacao = 1000;
    form.it_iQtdeConvertidoPDF = 1234567;
    form.it_iQtdeConvertidoPDF_ERRO = 12;
    form.it_iQtdeCompactado = 999;
    form.it_iQtdeDescompactado = 1001;
    form.it_iQtdeEmailErro = 2000;
    form.AtualizarContadores();
    EXPECT_EQ(view.counters[CounterLabel::EmailEnviado], "0 e-mails foram enviados");
    EXPECT_EQ(view.counters[CounterLabel::ErroGravacao], "1.000 erros na gravação do TMP do PDF");
    EXPECT_EQ(view.counters[CounterLabel::ConvertidoPDF],
              "1.234.567 arquivos foram convertidos para PDF");
    EXPECT_EQ(view.counters[CounterLabel::ConvertidoPDF_ERRO],
              "12 arquivos foram convertidos com erro para PDF");
    EXPECT_EQ(view.counters[CounterLabel::Compactado], "999 arquivos foram compactados");
    EXPECT_EQ(view.counters[CounterLabel::Descompactado], "1.001 arquivos foram descompactados");
    EXPECT_EQ(view.counters[CounterLabel::EmailErro], "2.000 e-mails não foram enviados");
}

// The counter is zeroed at once, but labels only change when AtualizarContadores runs, which is
// the first stage of the next cycle.
TEST_F(CycleTest, ReiniciarLeavesLabelsUntilTheNextCycle) {
    form.it_iQtdeCompactado = 3;
    form.AtualizarContadores();
    form.BitBtn1Click();
    EXPECT_EQ(view.counters[CounterLabel::Compactado], "3 arquivos foram compactados");
    form.TimerProcessaTimer();
    EXPECT_EQ(view.counters[CounterLabel::Compactado], "0 arquivos foram compactados");
}

// The status is the message, '\r', then the detail, so an empty detail leaves a trailing '\r';
// each call pumps messages once.
TEST_F(CycleTest, StatusLineHoldsMessageCrAndDetailAndLetsMessagesThrough) {
    int before = view.processed;
    form.MostrarMensagem("Enviando E-mail", "");
    EXPECT_EQ(view.statuses.back(), "Enviando E-mail\r");
    EXPECT_EQ(view.processed, before + 1);
}

// Only the file name after the last '/' counts; it is cut at the first '.', keeps its first
// character and lower-cases the rest, so "LumetraMonitorVelos.v2.exe" gives "Lumetramonitorvelos".
TEST(ApplicationTitle, FirstCharacterKeptRestLowerCasedUpToFirstDot) {
    EXPECT_EQ(ApplicationTitle("/opt/app/lumetraMonitorVelos"), "lumetramonitorvelos");
    EXPECT_EQ(ApplicationTitle("/opt/app/LumetraMonitorVelos.v2.exe"), "Lumetramonitorvelos");
    EXPECT_EQ(ApplicationTitle("WinRAR.exe"), "Winrar");
}

TEST(ApplicationState, CreationArmsTheReportAndZeroesCounters) {
    // The clock is fixed at 08:00 of a day; FormCreate stores only that day's number as the
    // report's control date.
    test::FakeClock clock({2026, 12, 15, 8, 0, 0, 0});
    test::RecordingView view;
    TFrmPrincipal form{view};
    form.it_iQtdeCompactado = 7;
    form.FormCreate();
    EXPECT_TRUE(form.it_bExcutarAberturaSistema);
    EXPECT_EQ(form.it_dDataControleEnvioEmail, (platform::DateTime{2026, 12, 15}).DayNumber());
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
    // The memo holds a single line, "Memo1", after creation.
    EXPECT_EQ(form.Memo1.Lines(), std::vector<std::string>{"Memo1"});
}

}  // namespace
}  // namespace lmv
