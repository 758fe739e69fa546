/*
 * Builds the form that names a new section, and opens it in an overlay. The Add button and Enter
 * both reach submit(), which starts the create and then calls m_close; Cancel calls m_close alone.
 * The dialog knows nothing of its overlay: showAddSectionDialog() supplies the callback that
 * closes it.
 */
#include "features/projects/add_section_dialog.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/projects/section_mutations.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {

AddSectionDialog::AddSectionDialog(ProviderContainer& container, QString projectId, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_close(std::move(close))
    , m_field(new QLineEdit)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_add(new QPushButton(QStringLiteral("Add"))) {
    setAccessibleName(QStringLiteral("Add section"));
    // The field and buttons are created without a parent; adding them to this layout and its
    // nested row makes them children of the dialog, which then deletes them.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Add section"));
    title->setFont(TextStyle::make(18, 700, 0).font());
    column->addWidget(title);
    m_field->setPlaceholderText(QStringLiteral("Section name"));
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_add->setProperty("kind", QStringLiteral("filled"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    connect(m_add, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Focus given to the dialog lands in the field, so showAddSectionDialog() can focus the dialog
    // itself and typing works at once.
    setFocusProxy(m_field);
}

void AddSectionDialog::submit() {
    const QString name = m_field->text().trimmed();
    if (name.isEmpty())
        return;
    // The section shows at once; a failed create takes it away again and reports itself.
    detach(m_container.read(sectionMutationsProvider.notifier()).createSection(name, m_projectId),
           QStringLiteral("[AddSectionDialog]"));
    // Comes last, without waiting for the create; no member is used once the callback has run.
    if (m_close)
        m_close();
}

QSize AddSectionDialog::sizeHint() const {
    // The height follows the layout but never drops below 170: a layout of 150 gives 170, one of
    // 200 gives 200.
    return {360, std::max(170, layout()->sizeHint().height())};
}

void AddSectionDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surfaceRaised);
    // The 1 px pen is centred on the path, so the half-pixel inset keeps the whole border inside
    // the widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void showAddSectionDialog(ProviderContainer& container, QWidget* context, const QString& projectId) {
    if (!context)
        return;
    // The dialog needs its close callback before the overlay exists. Both share this holder, which
    // is filled once showDialog() returns; the QPointer turns null if the overlay is deleted, so a
    // late close does nothing.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new AddSectionDialog(container, projectId, [overlay] {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    dialog->setFocus(Qt::OtherFocusReason);
}

} // namespace korvella
