#include "shared/components/logo/logo_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace korvella {

LogoPicture::LogoPicture(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Korvella"));
}

void LogoPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(QStringLiteral(":/korvella/images/logo.svg"));
    QRectF target = rect();
    const QSizeF natural = renderer.defaultSize();
    if (!natural.isEmpty()) {
        const QSizeF fitted = natural.scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    renderer.render(&p, target);
}

} // namespace korvella
