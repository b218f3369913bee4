// The monitor program itself in a temporary application folder: build/bin is copied there (the
// monitor, the two outside programs, the mail tool), the program started on Qt's offscreen
// platform (a window of its own on Windows), and ended again with the test.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"
#include "TempFolder.h"

namespace lmv::test {

class MonitorProcess {
public:
    // Copies the programs of build/bin into `app`, which becomes their application folder.
    explicit MonitorProcess(const TempFolder& app) : app_(app) {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(LMV_BIN_DIR))
            if (e.is_regular_file()) fs::copy_file(e.path(), app.Path() / e.path().filename());
    }
    ~MonitorProcess() { Stop(); }
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

#ifdef _WIN32
    static constexpr const char* kProgramName = "lumetraMonitorVelos.exe";
#else
    static constexpr const char* kProgramName = "lumetraMonitorVelos";
#endif
    std::string Program() const {
        return app_.Folder() + kProgramName;
    }

    // Starts the monitor with its real pauses; returns false when it could not be started.
    // `env` replaces the inherited variables it names (by default: no display needed).
    bool Start(const std::vector<std::string>& env = {"QT_QPA_PLATFORM=offscreen"}) {
        pid_ = Spawn({Program()}, env, Utf8Path(app_.Path()));
        return pid_ > 0;
    }
    pid_t Pid() const {
        return pid_;
    }

#ifdef _WIN32
    bool Running() const {
        return pid_ > 0 && test::Running(pid_);
    }
#else
    bool Running() const {
        return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
    }
#endif

    // Ends the monitor started here (and only it).
    void Stop() {
        test::Stop(pid_);
        pid_ = -1;
    }

    // Polls `done` until it holds or the time is up.
    static bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return done();
    }

private:
    const TempFolder& app_;
    pid_t pid_ = -1;
};

}  // namespace lmv::test
