// Gallery pages of the tiles, the hover card, the compact button and the painted rich texts.
#include "shared/components/theme/app_colors.h"
#include "shared/components/tiles/compact_icon_button.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QLabel>

using namespace korvella;

namespace {

QLabel* caption(const QString& text, const QWidget* context) {
    auto* label = new QLabel(text);
    QFont f(QStringLiteral("Satoshi"));
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::of(context).textSecondary);
    label->setPalette(pal);
    return label;
}

} // namespace

KORVELLA_GALLERY_PAGE(compact_icon_buttons, QSize(360, 120), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    const AppColors& c = AppColors::of(page.canvas);
    auto* row = new QHBoxLayout;
    row->addWidget(new CompactIconButton(
        0xE15E, 20, c.textSecondary, [] {}, QStringLiteral("Previous month")));
    row->addWidget(new CompactIconButton(
        0xE66A, 18, accentColor, [] {}, QStringLiteral("This month")));
    auto* next = new CompactIconButton(
        0xE15F, 20, c.textSecondary, [] {}, QStringLiteral("Next month"));
    next->setMirroredInRightToLeft(true);
    row->addWidget(next);
    row->addWidget(new CompactIconButton(0xE16A, 14, c.textPrimary, [] {}));
    row->addStretch();
    column->addWidget(caption(QStringLiteral("previous · this month · next · close (14 px)"), page.canvas));
    column->addLayout(row);
    auto* rtl = new QHBoxLayout;
    auto* mirrored = new CompactIconButton(0xE15F, 20, c.textSecondary, [] {});
    mirrored->setMirroredInRightToLeft(true);
    mirrored->setLayoutDirection(Qt::RightToLeft);
    rtl->addWidget(mirrored);
    rtl->addWidget(caption(QStringLiteral("next, right to left"), page.canvas));
    rtl->addStretch();
    column->addLayout(rtl);
    column->addStretch();
});
