// The notification-area icon with its menu: show, hide, and the way out.
#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

namespace lmv::gui {

class StatusWindow;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `onSair` is what "Sair" does (the main object's end request).
    TrayIcon(StatusWindow& window, const QString& tip, std::function<void()> onSair);
    ~TrayIcon() override;

    QMenu& PopupMenu1() { return menu_; }
    QSystemTrayIcon& Icon() { return icon_; }

    void MaximizarMonitor1Click();
    void MinimizarMonitor1Click();

private:
    StatusWindow& window_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};

}  // namespace lmv::gui
