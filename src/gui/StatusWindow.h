// The status window: the status line, the counter labels in two group boxes, the "Reiniciar"
// and "Fechar" buttons, and the application folder in use. Closing it hides it while the
// notification area can bring it back, and minimises it otherwise.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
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
    QLabel* lblPastaAplicacao = nullptr;
    QLabel* CounterLabelFor(CounterLabel label) const { return counterLabels_.at(label); }

    // Shows the window (also out of a minimised state) and brings it up (the icon's click,
    // "&Maximizar Monitor Velos", a second start on the same folder).
    void ShowAndRaise();
    // Places the window in the centre of its screen (before it is first shown).
    void CenterOnScreen();
    // Shows the application folder in use (shortened in the middle when long; whole in its tip).
    void SetApplicationFolder(const QString& folder);
    // Whether a close may hide the window: only while something (the notification area) can
    // show it again. Asked at every close; by default a close hides.
    void SetCanHide(std::function<bool()> canHide) { canHide_ = std::move(canHide); }

    // The family used for every text: Tahoma, or a font with Tahoma's metrics where one is
    // installed, a close sans-serif otherwise.
    static QString FontFamily();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::map<CounterLabel, QLabel*> counterLabels_;
    std::function<bool()> canHide_;
};

}  // namespace lmv::gui
