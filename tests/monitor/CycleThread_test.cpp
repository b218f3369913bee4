// The processing timer's thread, and the main object's cycle on it while the window's thread
// (here the test's own) presses the buttons. Real time, but only lower bounds are checked: a
// loaded machine makes ticks later, never sooner.
#include "monitor/CycleThread.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "FakeClock.h"
#include "TempFolder.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"

namespace lmv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or ten seconds passed.
bool Eventually(const std::function<bool()>& done) {
    for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(2ms))
        if (done()) return true;
    return done();
}

TEST(CycleThread, TicksAFullIntervalAfterSwitchOnAndAfterTheEndOfTheTickBefore) {
    constexpr auto interval = 120ms;
    CycleThread timer(interval);
    std::mutex m;
    std::vector<Clock::time_point> starts, ends;
    timer.OnTick([&] {
        {
            std::lock_guard lock(m);
            starts.push_back(Clock::now());
        }
        std::this_thread::sleep_for(40ms);  // a cycle that takes its time
        std::lock_guard lock(m);
        ends.push_back(Clock::now());
    });
    timer.Start();
    const auto on = Clock::now();
    timer.SetEnabled(true);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(m);
        return ends.size() >= 4;
    }));
    timer.SetEnabled(false);
    ASSERT_TRUE(timer.Stop(10s));
    EXPECT_GE(starts[0] - on, interval);
    for (std::size_t k = 1; k < ends.size(); ++k)
        EXPECT_GE(starts[k] - ends[k - 1], interval) << "tick " << k << " came early";
}

TEST(CycleThread, SwitchedOffInItsTickItWaitsUntilSwitchedOnAgain) {
    CycleThread timer(20ms);
    std::atomic<int> ticks{0};
    timer.OnTick([&] {
        ++ticks;
        timer.SetEnabled(false);
    });
    timer.Start();
    timer.SetEnabled(true);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    std::this_thread::sleep_for(200ms);  // ten intervals: none may tick
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
    EXPECT_TRUE(timer.Stop(10s));
}

TEST(CycleThread, StopGivesUpOnATickThatDoesNotEndWithinTheBound) {
    auto* timer = new CycleThread(10ms);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inTick{false};
    timer->OnTick([released, &inTick] {
        inTick = true;
        released.wait();  // a server that never answers
    });
    timer->Start();
    timer->SetEnabled(true);
    ASSERT_TRUE(Eventually([&] { return inTick.load(); }));
    const auto before = Clock::now();
    EXPECT_FALSE(timer->Stop(300ms));
    EXPECT_GE(Clock::now() - before, 300ms);
    release.set_value();  // the abandoned worker ends
    // The program leaves the stuck worker to the process; the test frees it once it ended.
    ASSERT_TRUE(Eventually([&] { return timer->Finished(); }));
    delete timer;
}

// A view for the cycle on the timer's thread: the timer is the real one, the window a record
// kept under a lock.
class ThreadedView : public MonitorView {
public:
    explicit ThreadedView(CycleThread& timer) : timer_(timer) {}
    void SetStatusText(const std::string& text) override {
        std::lock_guard lock(m);
        statuses.push_back(text);
    }
    void SetCounterText(CounterLabel, const std::string&) override {}
    void ProcessMessages() override {}
    void ShowWarningBox(const std::string&, const std::string&) override {}
    void ShowErrorBox(const std::string& text, const std::string&) override {
        std::lock_guard lock(m);
        errors.push_back(text);
    }
    void SetTimerEnabled(bool enabled) override { timer_.SetEnabled(enabled); }
    void RequestQuit() override { ++quitRequests; }

    std::string LastStatus() {
        std::lock_guard lock(m);
        return statuses.empty() ? "" : statuses.back();
    }
    std::size_t Errors() {
        std::lock_guard lock(m);
        return errors.size();
    }

    std::mutex m;
    std::vector<std::string> statuses, errors;
    std::atomic<int> quitRequests{0};

private:
    CycleThread& timer_;
};

class WorkerCycleTest : public testing::Test {
protected:
    WorkerCycleTest() {
        platform::SetApplicationFolder(app.Folder());
        timer.OnTick([this] { form.TimerProcessaTimer(); });
        form.SetStageObserver([this](std::string_view name) {
            {
                std::lock_guard lock(m);
                stages.emplace_back(name);
            }
            if (name == blockIn) {
                blocked = true;
                release.wait();
                blocked = false;
            }
            if (name == failIn) throw std::runtime_error("Disco cheio");
        });
    }
    ~WorkerCycleTest() override {
        if (!released) Release();
        timer.Stop(10s);
        platform::SetApplicationFolder("");
    }
    void Release() {
        released = true;
        releaseSignal.set_value();
    }
    std::size_t StagesRun() {
        std::lock_guard lock(m);
        return stages.size();
    }
    // Runs a button's handler as the window's thread does; true when it returned promptly
    // (within ten seconds on a loaded machine; a handler that waits for the cycle never does).
    template <typename F>
    static bool ReturnsWithoutTheCycle(F&& click) {
        auto done = std::async(std::launch::async, std::forward<F>(click));
        return done.wait_for(10s) == std::future_status::ready;
    }

    test::TempFolder app;
    test::FakeClock clock;  // the stages' pauses pass at once
    CycleThread timer{20ms};
    ThreadedView view{timer};
    TFrmPrincipal form{view};
    std::mutex m;
    std::vector<std::string> stages;
    std::string blockIn, failIn;
    std::promise<void> releaseSignal;
    std::shared_future<void> release = releaseSignal.get_future().share();
    std::atomic<bool> blocked{false};
    bool released = false;
};

TEST_F(WorkerCycleTest, ReiniciarDuringABlockedStageIsTakenAtTheNextStageBoundary) {
    blockIn = "DescompactarArquivos";
    form.FormCreate();
    form.it_iQtdeCompactado = 5;
    form.it_iQtdeEmailErro = 3;
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return blocked.load(); }));

    EXPECT_TRUE(ReturnsWithoutTheCycle([&] { form.BitBtn1Click(); }));
    EXPECT_TRUE(blocked) << "the stage is still held";
    EXPECT_TRUE(form.CycleRunning());
    Release();
    ASSERT_TRUE(Eventually([&] { return !form.CycleRunning() && StagesRun() >= 7; }));
    timer.SetEnabled(false);
    ASSERT_TRUE(timer.Stop(10s));
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
    EXPECT_EQ(form.it_iQtdeEmailErro, 0);
    EXPECT_FALSE(form.Stopped());
}

TEST_F(WorkerCycleTest, FecharDuringABlockedStageReturnsAtOnceAndNoLaterStageRuns) {
    blockIn = "ConverterTXTparaPDF";
    form.FormCreate();
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return blocked.load(); }));
    EXPECT_TRUE(ReturnsWithoutTheCycle([&] { form.BitBtn2Click(); }));
    EXPECT_EQ(view.quitRequests, 1);
    Release();
    ASSERT_TRUE(timer.Stop(10s));
    EXPECT_EQ(stages, (std::vector<std::string>{"AtualizarContadores", "CompactarArquivos",
                                                "DescompactarArquivos", "ConverterTXTparaPDF"}));
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(WorkerCycleTest, AnErrorOnTheWorkerStopsProcessingUntilReiniciarFromTheWindow) {
    failIn = "ExcluirArquivosTMP";
    form.FormCreate();
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return view.Errors() == 1 && !timer.Enabled(); }));
    EXPECT_TRUE(form.Stopped());
    EXPECT_EQ(view.LastStatus(), "Processamento interrompido\rDisco cheio");
    const std::size_t runBefore = StagesRun();
    std::this_thread::sleep_for(100ms);  // five intervals: nothing may run
    EXPECT_EQ(StagesRun(), runBefore);

    failIn.clear();
    EXPECT_TRUE(ReturnsWithoutTheCycle([&] { form.BitBtn1Click(); }));
    ASSERT_TRUE(Eventually([&] { return StagesRun() >= runBefore + 7; }));
    EXPECT_FALSE(form.Stopped());
    EXPECT_EQ(view.Errors(), 1u);
}

}  // namespace
}  // namespace lmv
