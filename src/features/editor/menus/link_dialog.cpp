/*
 * Builds the link address dialog and routes its single answer back to the caller. Every button,
 * and Enter in the field, goes through answer(), which spends the stored callback so that a second
 * call does nothing. showLinkDialog() wraps the dialog in an overlay and adds the other way out,
 * dismissal, which reaches the caller through the overlay's finished signal. Both routes share one
 * heap-held callback, and whichever empties it first wins.
 */
#include "features/editor/menus/link_dialog.h"

#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {

// Whether a target is present, not whether it has text, selects editing: an empty string still
// gives "Edit Link" with Remove, while nullopt gives "Add Link" and leaves m_remove null.
LinkDialog::LinkDialog(std::optional<QString> currentTarget, std::function<void(LinkDialogResult)> finish,
                       QWidget* parent)
    : QWidget(parent)
    , m_editing(currentTarget.has_value())
    , m_finish(std::move(finish))
    , m_field(new QLineEdit(this)) {
    setObjectName(QStringLiteral("linkDialog"));
    setAccessibleName(title());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);

    auto* heading = new QLabel(title(), this);
    heading->setFont(TextStyle::make(16, 500, 0.15, 1.5).font());
    heading->setForegroundRole(QPalette::WindowText);
    column->addWidget(heading);

    m_field->setObjectName(QStringLiteral("linkDialogField"));
    m_field->setAccessibleName(QStringLiteral("Link address"));
    m_field->setPlaceholderText(QStringLiteral("https://example.com"));
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_field->setText(currentTarget.value_or(QString()));
    m_field->setMinimumHeight(40);
    column->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (m_editing) {
        m_remove = new DialogTextButton(
            QStringLiteral("Remove"), warningRed, [this] { answer(QString()); }, this);
        buttons->addWidget(m_remove);
    }
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { answer(std::nullopt); }, this);
    m_cancel->setPaletteColor(&AppColors::textSecondary);
    m_apply = new DialogTextButton(
        QStringLiteral("Apply"), accentColor, [this] { answer(m_field->text()); }, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::returnPressed, this, [this] { answer(m_field->text()); });
    setFocusProxy(m_field);
}

QString LinkDialog::title() const {
    return m_editing ? QStringLiteral("Edit Link") : QStringLiteral("Add Link");
}

void LinkDialog::answer(LinkDialogResult result) {
    // Once: the overlay closing right after may call again.
    if (auto finish = std::exchange(m_finish, nullptr))
        finish(std::move(result));
}

QSize LinkDialog::sizeHint() const {
    // The layout decides the height above a floor of 160: a layout hint of 140 gives 160, one of
    // 210 stays 210.
    return {400, std::max(160, layout()->sizeHint().height())};
}

void LinkDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

Overlay* showLinkDialog(QWidget* context, std::optional<QString> currentTarget,
                        std::function<void(LinkDialogResult)> onClosed) {
    if (!context)
        return nullptr;
    QPointer<QWidget> guard(context);
    // Answered once, whichever comes first: a button, Enter, or the overlay dismissed.
    auto deliver = std::make_shared<std::function<void(LinkDialogResult)>>(std::move(onClosed));
    // The dialog's callback is built before the overlay exists, so it captures this shared slot,
    // which is filled once showDialog() returns.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new LinkDialog(std::move(currentTarget), [guard, deliver, overlay](LinkDialogResult result) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
        // The overlay is told to close before the caller hears the answer, and the exchange
        // empties the shared callback even when the context is gone, so nothing is delivered
        // later.
        if (auto callback = std::exchange(*deliver, nullptr); callback && guard)
            callback(std::move(result));
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // Only a dismissal is answered here; other closings were answered by the dialog itself. With
    // the context as receiver, Qt drops the connection when the context dies, so no guard is
    // needed.
    QObject::connect(*overlay, &Overlay::finished, context, [deliver](const QVariant&, bool dismissed) {
        if (!dismissed)
            return;
        if (auto callback = std::exchange(*deliver, nullptr))
            callback(std::nullopt);
    });
    dialog->field()->setFocus(Qt::OtherFocusReason);
    // With the old address selected, typing replaces it at once.
    dialog->field()->selectAll();
    return *overlay;
}

} // namespace korvella
