// The monitor program itself, started from a copy of build/bin (its application folder),
// carries out a compression, a decompression and a TXT-to-PDF job dropped into its folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "TempFolder.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;

class MonitorProgramTest : public testing::Test {
protected:
    ~MonitorProgramTest() override { Stop(); }

    void Start() {
        std::string program = app.Folder() + "lumetraMonitorVelos";
        char* argv[] = {program.data(), nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, app.Path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Ends the monitor started here (and only it): a polite request first, then for sure.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int k = 0; k < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return done();
    }

    test::TempFolder app;
    pid_t pid_ = -1;
};

TEST_F(MonitorProgramTest, CarriesOutTheThreeFolderJobsWithinAFewCycles) {
    for (const auto& e : fs::directory_iterator(LMV_BIN_DIR))
        if (e.is_regular_file()) fs::copy_file(e.path(), app.Path() / e.path().filename());
    ASSERT_TRUE(app.Exists("lumetraMonitorVelos"));

    app.Write("nota.XML", "<nota/>");
    app.Write("nota.7za", app.Folder() + "REMESSA\r\nnota.XML\r\n");
    fs::create_directories(app.Path() / "RETORNO");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/nested.zip", app.Path() / "RETORNO/lote.zip");
    fs::create_directories(app.Path() / "PDF");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/REL0001.TXT", app.Path() / "PDF/REL0001.TXT");
    app.Write("PDF/JOB.DAT", "REL0001.TXT REL0001.PDF\r\n\r\n");
    app.Write("PDF/JOB.T2P", "PDF\\");

    Start();
    // An idle cycle takes about four seconds of fixed pauses; these jobs add about ten.
    const bool done = Within(std::chrono::seconds(60), [&] {
        return app.Exists("REMESSA/nota.ZIP") && app.Exists("RETORNO/Lidos/lote.zip") &&
               app.Exists("RETORNO/Lidos/inner.zip") && app.Exists("PDF/Processados/JOB.T2P");
    });
    EXPECT_TRUE(done);
    EXPECT_FALSE(app.Exists("nota.7za"));
    EXPECT_TRUE(app.Exists("RETORNO/a.txt"));
    EXPECT_TRUE(app.Exists("RETORNO/b.txt"));
    EXPECT_TRUE(app.Exists("PDF/REL0001.PDF"));
    EXPECT_GE(fs::file_size(app.Path() / "PDF/REL0001.PDF"), 2000u);
    EXPECT_EQ(system(("unzip -tqq '" + app.Folder() + "REMESSA/nota.ZIP'").c_str()), 0);
    EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the monitor ended on its own";
}

}  // namespace
}  // namespace lmv
