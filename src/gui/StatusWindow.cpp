// The status window, laid out at the pixel positions the installation's users know.
#include "gui/StatusWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QScreen>
#include <QStyle>

#include "monitor/TFrmPrincipal.h"

namespace lmv::gui {
namespace {

QFont PixelFont(int pixels, bool bold) {
    QFont font(StatusWindow::FontFamily());
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* CounterLabelAt(QWidget* parent, int left, int top, int width, int height,
                       const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(left, top, width, height);
    label->setFont(PixelFont(16, false));
    return label;
}

}  // namespace

QString StatusWindow::FontFamily() {
    // Verdana and DejaVu Sans share Tahoma's wide, open shapes; Liberation Sans is the last resort.
    for (const char* family : {"Tahoma", "Verdana", "DejaVu Sans", "Liberation Sans"})
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
            return QString::fromLatin1(family);
    return QFont().defaultFamily();
}

StatusWindow::StatusWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setFixedSize(602, 339);
    setFont(PixelFont(11, false));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    lblMensagem = new QLabel(this);
    lblMensagem->setGeometry(13, 16, 579, 58);
    lblMensagem->setFont(PixelFont(16, true));
    lblMensagem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMensagem->setWordWrap(true);

    auto* group1 = new QGroupBox(QString::fromUtf8("Relatório de Execução"), this);
    group1->setObjectName("GroupBox1");
    group1->setGeometry(8, 83, 586, 124);
    group1->setFont(PixelFont(16, true));
    counterLabels_[CounterLabel::EmailEnviado] =
        CounterLabelAt(group1, 152, 24, 165, 19, "e-mails foram enviados");
    counterLabels_[CounterLabel::ConvertidoPDF] =
        CounterLabelAt(group1, 152, 48, 262, 19, "arquivos foram convertidos para PDF");
    counterLabels_[CounterLabel::Compactado] =
        CounterLabelAt(group1, 152, 72, 204, 19, "arquivos foram compactados");
    counterLabels_[CounterLabel::Descompactado] =
        CounterLabelAt(group1, 152, 96, 228, 19, "arquivos foram descompactados");

    auto* group2 = new QGroupBox(QString::fromUtf8("Relatório de Erros"), this);
    group2->setObjectName("GroupBox2");
    group2->setGeometry(8, 208, 586, 74);
    group2->setFont(PixelFont(16, true));
    counterLabels_[CounterLabel::ErroGravacao] =
        CounterLabelAt(group2, 152, 21, 241, 19, "erros na gravação do TMP do PDF");
    counterLabels_[CounterLabel::ConvertidoPDF_ERRO] =
        CounterLabelAt(group2, 152, 46, 331, 19, "arquivos foram convertidos com erro para PDF");

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload),
                              QStringLiteral("Reiniciar"), this);
    BitBtn1->setGeometry(344, 304, 107, 25);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                              QStringLiteral("Fechar"), this);
    BitBtn2->setGeometry(480, 304, 107, 25);
}

void StatusWindow::CenterOnScreen() {
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void StatusWindow::ShowAndRaise() {
    show();
    raise();
    activateWindow();
}

void StatusWindow::closeEvent(QCloseEvent* event) {
    // Every close hides: only "Fechar" and "Sair" end the monitor.
    event->ignore();
    hide();
}

}  // namespace lmv::gui
