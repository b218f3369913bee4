// What the stage tests share: a temporary application folder with the two outside programs'
// names in it, a clock that never sleeps, a recording view, the main object, and a stand-in
// for starting outside programs that records every start and can act like the program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "Links.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace lmv::test {

struct ProgramStart {
    std::string program;
    std::string params;
    std::vector<std::string> args;  // params split as the program would split them
};

class StageTest : public testing::Test {
protected:
    StageTest() {
        platform::SetApplicationFolder(app.Folder());
        current = this;
        platform::SetShellOpenHook(&Record);
    }
    ~StageTest() override {
        RemoveLinksMade();
        platform::SetShellOpenHook(nullptr);
        current = nullptr;
        platform::SetApplicationFolder("");
    }

    // Files named as the outside programs; their starts only go through the hook here.
    void InstallPrograms() {
        app.Write("WinRAR.exe", "program");
        app.Write("TXT2PDF.exe", "program");
    }

    // A path below the application folder as the platform layer gives it back resolved: with
    // the system's separator.
    std::string InApp(std::string relative) const {
        for (char& c : relative)
            if (c == '/') c = char(std::filesystem::path::preferred_separator);
        return app.Folder() + relative;
    }

    std::vector<std::string> Statuses() const { return view.statuses; }
    bool HasStatus(const std::string& message, const std::string& detail) const {
        for (const auto& s : view.statuses)
            if (s == message + "\r" + detail) return true;
        return false;
    }

    TempFolder app;
    FakeClock clock;
    RecordingView view;
    TFrmPrincipal form{view};
    std::vector<ProgramStart> starts;
    // Acts like the started program (writes its output) when set.
    std::function<void(const ProgramStart&)> onStart;

private:
    static bool Record(const std::string& program, std::string_view params) {
        ProgramStart s{program, std::string(params), platform::SplitCommandLine(params)};
        current->starts.push_back(s);
        if (current->onStart) current->onStart(s);
        return true;
    }
    static inline StageTest* current = nullptr;
};

}  // namespace lmv::test
