#include "gui/QtMonitorView.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace lmv::gui {
namespace {

// Wakes the cycle that waits for a call on the window's thread once the call is over: when the
// last copy of the queued call goes, whether it ran or was dropped with the window.
struct CallOver {
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
};
struct CallOverSignal {
    std::shared_ptr<CallOver> state;
    ~CallOverSignal() {
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->over.notify_all();
    }
};

}  // namespace

QtMonitorView::QtMonitorView(StatusWindow& window, std::chrono::milliseconds interval)
    : window_(window), cycles_(interval) {}

void QtMonitorView::OnWindowThread(std::function<void()> call, bool wait) {
    if (QThread::currentThread() == window_.thread()) {
        call();
        return;
    }
    // The window is the context: calls still queued when it is gone are dropped.
    if (!wait) {
        QMetaObject::invokeMethod(&window_, std::move(call), Qt::QueuedConnection);
        return;
    }
    auto state = std::make_shared<CallOver>();
    // Made in place: a temporary signal would wake the cycle as it goes.
    std::shared_ptr<CallOverSignal> signal(new CallOverSignal{state});
    QMetaObject::invokeMethod(
        &window_, [call = std::move(call), signal = std::move(signal)] { call(); },
        Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    state->over.wait(lock, [&] { return state->done; });
}

void QtMonitorView::SetStatusText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));  // the detail goes on the second line
    StatusWindow* w = &window_;
    OnWindowThread(
        [w, shown] {
            w->lblMensagem->setVisible(true);
            w->lblMensagem->setText(shown);
            w->lblMensagem->repaint();
        },
        false);
}

void QtMonitorView::SetCounterText(CounterLabel label, const std::string& text) {
    StatusWindow* w = &window_;
    OnWindowThread(
        [w, label, shown = QString::fromStdString(text)] {
            QLabel* l = w->CounterLabelFor(label);
            l->setText(shown);
            l->adjustSize();
        },
        false);
}

void QtMonitorView::ProcessMessages() {
    // On its own thread the cycle never holds the window: nothing to let through.
    if (QThread::currentThread() == window_.thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtMonitorView::ShowWarningBox(const std::string& text, const std::string& caption) {
    OnWindowThread([c = QString::fromStdString(caption),
                    t = QString::fromStdString(text)] { QMessageBox::warning(nullptr, c, t); },
                   true);
}

void QtMonitorView::ShowErrorBox(const std::string& text, const std::string& caption) {
    OnWindowThread([c = QString::fromStdString(caption),
                    t = QString::fromStdString(text)] { QMessageBox::critical(nullptr, c, t); },
                   true);
}

void QtMonitorView::SetTimerEnabled(bool enabled) {
    cycles_.SetEnabled(enabled);
}

void QtMonitorView::RequestQuit() {
    // exit(), not quit(): quit() first asks every window to close, and the status window
    // refuses (closing only hides it), which would cancel the end.
    OnWindowThread([] { QCoreApplication::exit(0); }, false);
}

}  // namespace lmv::gui
