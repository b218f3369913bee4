#include "gui/CaptionGroupBox.h"

#include <QPainter>

namespace lmv::gui {
namespace {
constexpr int kCaptionLeft = 8;  // where the caption's gap in the border begins
constexpr int kCaptionPad = 2;   // blank space either side of the caption text
}  // namespace

CaptionGroupBox::CaptionGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

int CaptionGroupBox::FrameTop() const {
    return fontMetrics().height() / 2;
}

void CaptionGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An etched line: a shadow and a highlight one pixel apart. (Styles that draw group box
    // frames themselves put the frame below the caption, not through it.)
    const QRect frame = rect().adjusted(0, FrameTop(), -1, -1);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.adjusted(1, 1, 0, 0));

    const QFontMetrics fm = fontMetrics();
    const QRect caption(kCaptionLeft, 0, fm.horizontalAdvance(title()) + 2 * kCaptionPad,
                        fm.height());
    // The caption interrupts the border: the parent's background shows behind it.
    const QWidget* back = parentWidget() ? parentWidget() : this;
    p.fillRect(caption, back->palette().brush(back->backgroundRole()));
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(caption.adjusted(kCaptionPad, 0, -kCaptionPad, 0), Qt::AlignLeft | Qt::AlignVCenter,
               title());
}

}  // namespace lmv::gui
