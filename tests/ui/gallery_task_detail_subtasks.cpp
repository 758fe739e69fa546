// Gallery pages of the task detail's subtasks: the panel's block (progress, rows, the completed group shut and
// open, the add field idle and editing) and the full screen's section.
#include "core/time/zone_provider.h"
#include "features/task_detail/task_subtasks.h"
#include "features/tasks/task_lookups.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"
#include "support/task_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QLineEdit>

#include <memory>

using namespace korvella;

namespace {

Task gallerySubtask(const char* id, const char* title, qint64 order, bool done = false) {
    Task t = test::makeTask(QString::fromLatin1(id), order)
                 .copyWith({.title = QString::fromUtf8(title), .parentId = QStringLiteral("parent")});
    return done ? t.copyWith({.completedAt = DateTime::utc(2026, 3, 9, 8)}) : t;
}

// A rig that lives for the gallery run: a parent with three open and two completed subtasks.
test::TaskViewRig& subtasksGalleryRig() {
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<test::TaskViewRig>> kept;
    const Task parent = test::makeTask(QStringLiteral("parent")).copyWith({.title = QStringLiteral("Plan the trip")});
    kept.push_back(std::make_unique<test::TaskViewRig>(
        QList<Task>{parent, gallerySubtask("a", "Book the train to Lyon", 0),
                    gallerySubtask("b", "Ask Sam whether the flat has a washing machine and a spare set of keys", 1),
                    gallerySubtask("c", "Pack", 2)},
        QList<Task>{gallerySubtask("d", "Renew the passport", 0, true), gallerySubtask("e", "Pick dates", 0, true)},
        DateTime::utc(2026, 3, 9, 10)));
    kept.back()->subtaskCounts.insert(QStringLiteral("parent"), {2, 5});
    return *kept.back();
}

QWidget* subtasksCaption(const QString& text, QWidget* parent) {
    auto* label = new QLineEdit(text, parent);
    label->setReadOnly(true);
    label->setFrame(false);
    label->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #888; font-size: 11px; }"));
    return label;
}

} // namespace

KORVELLA_GALLERY_PAGE(task_detail_subtasks_panel, QSize(760, 520), [](gallery::Page& page) {
    auto& rig = subtasksGalleryRig();
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(24);
    for (int variant = 0; variant < 2; ++variant) {
        auto* column = new QVBoxLayout();
        column->setSpacing(10);
        column->addWidget(subtasksCaption(variant == 0 ? QStringLiteral("completed shut, add idle")
                                                       : QStringLiteral("completed open, add editing"),
                                          page.canvas));
        auto* section = new SubtasksSection(rig.container, QStringLiteral("parent"), page.canvas);
        auto* add = new AddSubtaskField(rig.container, QStringLiteral("parent"), page.canvas);
        column->addWidget(section);
        column->addWidget(add);
        column->addStretch(1);
        row->addLayout(column, 1);
        if (variant == 1) {
            // Opened at once: the gallery takes its picture before the window's frames run.
            MotionSettings::instance().setDisableAnimations(true);
            section->completedGroup()->toggle();
            MotionSettings::instance().setDisableAnimations(false);
            add->startEditing();
            add->input()->setText(QStringLiteral("Print the tickets"));
        }
    }
    rig.container.flush();
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(task_detail_subtasks_screen, QSize(760, 820), [](gallery::Page& page) {
    auto& rig = subtasksGalleryRig();
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    const Task parent = *rig.container.read(taskByIdProvider(QStringLiteral("parent")));
    const QColor ink = AppColors::of(page.canvas).textPrimary;
    auto* shut = new DetailSubtasksSection(rig.container, nullptr, page.canvas);
    shut->setParentTask(parent, ink);
    auto* open = new DetailSubtasksSection(rig.container, nullptr, page.canvas);
    open->setParentTask(parent, ink);
    open->toggleCompleted();
    open->startAdding();
    column->addWidget(subtasksCaption(QStringLiteral("idle"), page.canvas));
    column->addWidget(shut);
    column->addWidget(subtasksCaption(QStringLiteral("completed shown, adding"), page.canvas));
    column->addWidget(open);
    column->addStretch(1);
    rig.container.flush();
    page.advance(std::chrono::milliseconds(400));
});
