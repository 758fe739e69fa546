// Gallery pages of the editor's views: the autosave label saving, saved a while ago, squeezed into a narrow
// column (elided), and with nothing saved yet (no label, no room taken).
#include "features/editor/autosave_indicator.h"
#include "shared/components/theme/app_colors.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QPainter>

using namespace korvella;

namespace {

// A strip like an editor's header: a hairline under it, the label at its right end.
class GalleryEditorStrip : public QWidget {
public:
    explicit GalleryEditorStrip(int width, QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(width, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        p.fillRect(rect(), colors.surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), colors.border);
    }
};

// The clock and timers of the pages stand still for the whole run.
ManualClock& galleryEditorClock() {
    static ManualClock clock(DateTime::utc(2026, 3, 8, 10, 0, 0));
    return clock;
}
ManualTimers& galleryEditorTimers() {
    static ManualTimers timers;
    return timers;
}

AutosaveIndicator* galleryEditorStripWith(QBoxLayout* column, int width) {
    auto* strip = new GalleryEditorStrip(width);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    auto* indicator = new AutosaveIndicator(galleryEditorTimers(), galleryEditorClock());
    row->addWidget(indicator, 0);
    column->addWidget(strip);
    return indicator;
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_autosave_indicator, QSize(360, 260), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const DateTime now = galleryEditorClock().nowUtc();

    galleryEditorStripWith(column, 320)->setSaving(true);
    galleryEditorStripWith(column, 320)->setLastSavedAt(now.addSeconds(-5 * 60));
    galleryEditorStripWith(column, 320)->setLastSavedAt(now.addSeconds(-3));
    // Too narrow for the whole text: one line, elided.
    auto* narrow = galleryEditorStripWith(column, 90);
    narrow->setLastSavedAt(now.addSeconds(-26 * 3600));
    // Nothing saved yet: the strip stays empty.
    galleryEditorStripWith(column, 320);
    column->addStretch(1);
});
