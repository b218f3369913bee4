// The status window, laid out at the pixel positions the installation's users know.
#include "gui/StatusWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QScreen>
#include <QStyle>

#include "gui/CaptionGroupBox.h"
#include "monitor/AppTexts.h"
#include "monitor/MonitorView.h"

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
    // The label takes the size of its text from the start: no designed width can clip it.
    label->adjustSize();
    return label;
}

// A font with Tahoma's metrics that some systems keep outside the font configuration's folders
// (a compatibility package's fonts, for one): loaded for this program alone. Only the regular
// face: the bold face of that package draws regular strokes at bold widths, while the regular
// face made bold by the renderer looks as bold text should.
void LoadTahomaMetricFont() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
}

}  // namespace

QString StatusWindow::FontFamily() {
    LoadTahomaMetricFont();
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
    // The designed 602 x 339, and one counter line more for the failed e-mails below the
    // error counters; the buttons moved down with it.
    setFixedSize(602, 363);
    setFont(PixelFont(11, false));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    lblMensagem = new QLabel(this);
    lblMensagem->setGeometry(13, 16, 579, 58);
    lblMensagem->setFont(PixelFont(16, true));
    lblMensagem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMensagem->setWordWrap(true);

    // Each counter's label: its group, its top within the group and its designed width.
    struct CounterPlace {
        int group;
        CounterLabel label;
        int top;
        int width;
    };
    static constexpr CounterPlace kPlaces[] = {
        {1, CounterLabel::EmailEnviado, 24, 165}, {1, CounterLabel::ConvertidoPDF, 48, 262},
        {1, CounterLabel::Compactado, 72, 204},   {1, CounterLabel::Descompactado, 96, 228},
        {2, CounterLabel::ErroGravacao, 21, 241}, {2, CounterLabel::ConvertidoPDF_ERRO, 46, 331},
        {2, CounterLabel::EmailErro, 71, 210},
    };

    auto addCounters = [this](QWidget* group, int which) {
        for (const auto& place : kPlaces)
            if (place.group == which)
                counterLabels_[place.label] = CounterLabelAt(group, 152, place.top, place.width, 19,
                                                             CounterSentence(place.label));
    };

    auto* group1 = new CaptionGroupBox(QString::fromUtf8(kExecutionReportCaption), this);
    group1->setObjectName("GroupBox1");
    group1->setGeometry(8, 83, 586, 124);
    group1->setFont(PixelFont(16, true));
    addCounters(group1, 1);

    auto* group2 = new CaptionGroupBox(QString::fromUtf8(kErrorReportCaption), this);
    group2->setObjectName("GroupBox2");
    group2->setGeometry(8, 208, 586, 98);
    group2->setFont(PixelFont(16, true));
    addCounters(group2, 2);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload),
                              QStringLiteral("Reiniciar"), this);
    BitBtn1->setGeometry(344, 328, 107, 25);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                              QStringLiteral("Fechar"), this);
    BitBtn2->setGeometry(480, 328, 107, 25);

    // Small and out of the way, left of the buttons.
    lblPastaAplicacao = new QLabel(this);
    lblPastaAplicacao->setObjectName("lblPastaAplicacao");
    lblPastaAplicacao->setGeometry(13, 328, 319, 25);
    lblPastaAplicacao->setFont(PixelFont(11, false));
    lblPastaAplicacao->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblPastaAplicacao->setForegroundRole(QPalette::PlaceholderText);
}

void StatusWindow::SetApplicationFolder(const QString& folder) {
    const QString text = QStringLiteral("Pasta: ") + folder;
    lblPastaAplicacao->setText(lblPastaAplicacao->fontMetrics().elidedText(
        text, Qt::ElideMiddle, lblPastaAplicacao->width()));
    lblPastaAplicacao->setToolTip(folder);
}

void StatusWindow::CenterOnScreen() {
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void StatusWindow::ShowAndRaise() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void StatusWindow::closeEvent(QCloseEvent* event) {
    // No close ends the monitor: only "Fechar" and "Sair" do.
    event->ignore();
    if (!canHide_ || canHide_()) {
        hide();
    } else {
        // With nothing on the desktop to show a hidden window again, it is minimised instead.
        showMinimized();
    }
}

}  // namespace lmv::gui
