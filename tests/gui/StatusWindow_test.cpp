// The status window and the icon's menu on Qt's offscreen platform.
#include "gui/StatusWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>

#include "FakeClock.h"
#include "TempFolder.h"
#include "gui/QtMonitorView.h"
#include "gui/TrayIcon.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"

namespace lmv::gui {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    // No display is needed: the widgets draw into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// The application must exist before the first widget: it is the first base.
struct WithApplication {
    WithApplication() { App(); }
};

class StatusWindowTest : public WithApplication, public testing::Test {
protected:
    StatusWindow window;
    QtMonitorView view{window};
};

TEST_F(StatusWindowTest, HasItsCaptionSizeBorderAndTexts) {
    EXPECT_EQ(window.windowTitle().toStdString(), "lumetra Monitor Velos 2.8");
    EXPECT_EQ(window.size(), QSize(602, 339));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed border
    Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    auto* g1 = window.findChild<QGroupBox*>("GroupBox1");
    auto* g2 = window.findChild<QGroupBox*>("GroupBox2");
    ASSERT_TRUE(g1 && g2);
    EXPECT_EQ(g1->title().toStdString(), "Relatório de Execução");
    EXPECT_EQ(g1->geometry(), QRect(8, 83, 586, 124));
    EXPECT_EQ(g2->title().toStdString(), "Relatório de Erros");
    EXPECT_EQ(g2->geometry(), QRect(8, 208, 586, 74));
    EXPECT_EQ(window.lblMensagem->geometry(), QRect(13, 16, 579, 58));
    EXPECT_EQ(window.lblMensagem->font().pixelSize(), 16);
    EXPECT_TRUE(window.lblMensagem->font().bold());
    EXPECT_EQ(window.BitBtn1->text().toStdString(), "Reiniciar");
    EXPECT_EQ(window.BitBtn1->geometry(), QRect(344, 304, 107, 25));
    EXPECT_FALSE(window.BitBtn1->icon().isNull());
    EXPECT_EQ(window.BitBtn2->text().toStdString(), "Fechar");
    EXPECT_EQ(window.BitBtn2->geometry(), QRect(480, 304, 107, 25));

    struct Case {
        CounterLabel label;
        QWidget* parent;
        QPoint pos;
        const char* text;
    };
    const Case cases[] = {
        {CounterLabel::EmailEnviado, g1, {152, 24}, "e-mails foram enviados"},
        {CounterLabel::ConvertidoPDF, g1, {152, 48}, "arquivos foram convertidos para PDF"},
        {CounterLabel::Compactado, g1, {152, 72}, "arquivos foram compactados"},
        {CounterLabel::Descompactado, g1, {152, 96}, "arquivos foram descompactados"},
        {CounterLabel::ErroGravacao, g2, {152, 21}, "erros na gravação do TMP do PDF"},
        {CounterLabel::ConvertidoPDF_ERRO,
         g2,
         {152, 46},
         "arquivos foram convertidos com erro para PDF"},
    };
    for (const auto& c : cases) {
        QLabel* l = window.CounterLabelFor(c.label);
        EXPECT_EQ(l->parentWidget(), c.parent) << c.text;
        EXPECT_EQ(l->pos(), c.pos) << c.text;
        EXPECT_EQ(l->text().toStdString(), c.text);
        EXPECT_EQ(l->font().pixelSize(), 16);
    }
}

TEST_F(StatusWindowTest, CloseOnlyHides) {
    window.show();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(window.close());      // the close is refused...
    EXPECT_FALSE(window.isVisible());  // ...and the window hidden
    window.ShowAndRaise();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(StatusWindowTest, StatusLineShowsMessageAndDetailOnTwoLines) {
    view.SetStatusText("Enviando E-mail\r/app/EDI/ENVIO01.smt");
    EXPECT_EQ(window.lblMensagem->text().toStdString(), "Enviando E-mail\n/app/EDI/ENVIO01.smt");
    view.SetStatusText("Procurando arquivos para enviar E-mail\r");
    EXPECT_EQ(window.lblMensagem->text().toStdString(), "Procurando arquivos para enviar E-mail\n");
}

TEST_F(StatusWindowTest, CounterLabelsShowTheCycleCounts) {
    test::TempFolder app;
    test::FakeClock clock;
    platform::SetApplicationFolder(app.Folder());
    TFrmPrincipal form(view);
    form.FormCreate();
    form.it_iQtdeEmailEnviado = 1000;
    form.AtualizarContadores();
    QLabel* l = window.CounterLabelFor(CounterLabel::EmailEnviado);
    EXPECT_EQ(l->text().toStdString(), "1.000 e-mails foram enviados");
    EXPECT_GE(l->width(), l->sizeHint().width());  // sized to its text
    platform::SetApplicationFolder("");
}

TEST_F(StatusWindowTest, TimerIsTheTwoSecondIntervalSwitchedByTheCore) {
    view.SetTimerEnabled(true);
    EXPECT_TRUE(view.Timer().isActive());
    EXPECT_EQ(view.Timer().interval(), 2000);
    view.SetTimerEnabled(false);
    EXPECT_FALSE(view.Timer().isActive());
}

TEST_F(StatusWindowTest, TrayMenuHasItsItemsInOrderAndTheTip) {
    bool sair = false;
    TrayIcon tray(window, QStringLiteral("lumetramonitorvelos"), [&] { sair = true; });
    auto actions = tray.PopupMenu1().actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text().toStdString(), "&Maximizar Monitor Velos");
    EXPECT_EQ(actions[1]->text().toStdString(), "&Minimizar Monitor Velos");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text().toStdString(), "Sair");
    EXPECT_EQ(tray.Icon().toolTip().toStdString(), "lumetramonitorvelos");

    actions[0]->trigger();
    EXPECT_TRUE(window.isVisible());
    actions[1]->trigger();
    EXPECT_FALSE(window.isVisible());
    emit tray.Icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    emit tray.Icon().activated(QSystemTrayIcon::Trigger);  // a single click does nothing
    EXPECT_TRUE(window.isVisible());
    actions[3]->trigger();
    EXPECT_TRUE(sair);
}

TEST_F(StatusWindowTest, LongTipIsCutTo127Characters) {
    TrayIcon tray(window, QString(200, QLatin1Char('x')), [] {});
    EXPECT_EQ(tray.Icon().toolTip().size(), 127);
}

}  // namespace
}  // namespace lmv::gui
