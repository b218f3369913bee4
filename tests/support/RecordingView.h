// A monitor view that records what the core showed: status texts, counter texts, boxes,
// timer switches and quit requests. Hooks let a test act inside ProcessMessages, the way a
// user's click arrives while a stage lets messages through.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "monitor/MonitorView.h"

namespace lmv::test {

class RecordingView : public MonitorView {
public:
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetCounterText(CounterLabel label, const std::string& text) override {
        counters[label] = text;
    }
    void ProcessMessages() override {
        ++processed;
        if (onProcessMessages) onProcessMessages();
    }
    void ShowWarningBox(const std::string& text, const std::string& caption) override {
        warnings.push_back({text, caption});
    }
    void ShowErrorBox(const std::string& text, const std::string& caption) override {
        errors.push_back({text, caption});
    }
    void SetTimerEnabled(bool enabled) override { timer.push_back(enabled); }
    void RequestQuit() override { ++quitRequests; }

    struct Box {
        std::string text, caption;
    };
    std::vector<std::string> statuses;
    std::map<CounterLabel, std::string> counters;
    std::vector<Box> warnings, errors;
    std::vector<bool> timer;
    int processed = 0;
    int quitRequests = 0;
    std::function<void()> onProcessMessages;

    bool TimerOn() const { return !timer.empty() && timer.back(); }
};

}  // namespace lmv::test
