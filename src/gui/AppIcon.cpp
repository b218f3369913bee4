/*
 * Paints the application icon at five pixel sizes: a blue rounded square with a white V stroke.
 * The corner radius and pen width scale with the size, so 48 px gives a radius of 8 and a pen of
 * 6. Each size is then added to one `QIcon`.
 */
#include "gui/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace lmv::gui {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        p.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({QPointF(size * 0.25, size * 0.25), QPointF(size * 0.5, size * 0.78),
                       QPointF(size * 0.75, size * 0.25)}));
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace lmv::gui
