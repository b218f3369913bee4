#include "gui/TrayIcon.h"

#include "gui/AppIcon.h"
#include "gui/StatusWindow.h"

namespace lmv::gui {

TrayIcon::TrayIcon(StatusWindow& window, const QString& tip, std::function<void()> onSair)
    : window_(window) {
    menu_
        .addAction(QStringLiteral("&Maximizar Monitor Velos"), this,
                   &TrayIcon::MaximizarMonitor1Click)
        ->setObjectName("MaximizarMonitor1");
    menu_
        .addAction(QStringLiteral("&Minimizar Monitor Velos"), this,
                   &TrayIcon::MinimizarMonitor1Click)
        ->setObjectName("MinimizarMonitor1");
    menu_.addSeparator()->setObjectName("N1");
    menu_.addAction(QStringLiteral("Sair"), this, std::move(onSair))->setObjectName("Sair1");

    icon_.setIcon(AppIcon());
    icon_.setToolTip(tip.left(127));  // the tip field holds 127 characters
    // Right click opens the menu at the pointer; the shell does that with the context menu.
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Desktops that speak the status-notifier protocol report a plain click and never a
        // double click: both bring the window.
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            MaximizarMonitor1Click();
    });
    icon_.show();
}

TrayIcon::~TrayIcon() {
    icon_.hide();
}

void TrayIcon::MaximizarMonitor1Click() {
    window_.ShowAndRaise();
}

void TrayIcon::MinimizarMonitor1Click() {
    window_.close();
}

}  // namespace lmv::gui
