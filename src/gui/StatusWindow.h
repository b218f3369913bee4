// The status window: the status line, the six counter labels in two group boxes, and the
// "Reiniciar" and "Fechar" buttons. Closing it only hides it.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <map>

#include "monitor/MonitorView.h"

namespace lmv::gui {

class StatusWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusWindow(QWidget* parent = nullptr);

    QLabel* lblMensagem = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Reiniciar"
    QPushButton* BitBtn2 = nullptr;  // "Fechar"
    QLabel* CounterLabelFor(CounterLabel label) const { return counterLabels_.at(label); }

    // Shows the window and brings it up (the icon's double-click, "&Maximizar Monitor Velos").
    void ShowAndRaise();
    // Places the window in the centre of its screen (before it is first shown).
    void CenterOnScreen();

    // The family used for every text: Tahoma where installed, a close sans-serif otherwise.
    static QString FontFamily();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::map<CounterLabel, QLabel*> counterLabels_;
};

}  // namespace lmv::gui
