#include "gui/QtMonitorView.h"

#include <QApplication>
#include <QMessageBox>

namespace lmv::gui {

QtMonitorView::QtMonitorView(StatusWindow& window) : window_(window) {
    timer_.setInterval(2000);
    timer_.setTimerType(Qt::CoarseTimer);
}

void QtMonitorView::SetStatusText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));  // the detail goes on the second line
    window_.lblMensagem->setVisible(true);
    window_.lblMensagem->setText(shown);
    window_.lblMensagem->repaint();
}

void QtMonitorView::SetCounterText(CounterLabel label, const std::string& text) {
    QLabel* l = window_.CounterLabelFor(label);
    l->setText(QString::fromStdString(text));
    l->adjustSize();
}

void QtMonitorView::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtMonitorView::ShowWarningBox(const std::string& text, const std::string& caption) {
    QMessageBox::warning(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}

void QtMonitorView::ShowErrorBox(const std::string& text, const std::string& caption) {
    QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}

void QtMonitorView::SetTimerEnabled(bool enabled) {
    if (enabled)
        timer_.start();  // restarts the interval
    else
        timer_.stop();
}

void QtMonitorView::RequestQuit() {
    QCoreApplication::quit();
}

}  // namespace lmv::gui
