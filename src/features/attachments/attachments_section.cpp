/*
 * Shows the attachments of one entity under a header and keeps the rows in step with a watched
 * list. The constructor builds the spinner, message and row box once; each list value then goes
 * through showList, which picks the one to show with showOnly or, for data, first lets showRows
 * match rows to ids. Adding a file runs in the coroutine addRun, which picks, uploads and reports
 * but does not touch the rows: they change when the watched list delivers a new value. Editability
 * is passed on from applyEditable to the header's button and the existing rows.
 */
#include "features/attachments/attachments_section.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/attachments/attachment_providers.h"
#include "features/attachments/attachment_row.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/file_picker.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kAttachmentsHeaderGlyph = 0xE0B1; // attach_file
constexpr char32_t kAttachmentsAddGlyph = 0xE047;    // add
constexpr int kAttachmentsAddButton = 44;
constexpr int kAttachmentsHeaderHeight = 24;

TextStyle attachmentsCaptionStyle() {
    return TextStyle::make(12, 600, 0.5);
}
TextStyle attachmentsMessageStyle() {
    return TextStyle::make(12, 400);
}

// The header line: the attachment icon and the caption, painted; the add button sits on its right.
class AttachmentsSectionHeader : public QWidget {
public:
    explicit AttachmentsSectionHeader(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("attachmentsSectionHeader"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Takes the button, or null for none, without owning it. The header is 44 high with a button
    // and 24 without. placeButton is called directly because an unchanged height brings no resize
    // event.
    void setButton(QWidget* button) {
        m_button = button;
        setFixedHeight(button ? kAttachmentsAddButton : kAttachmentsHeaderHeight);
        placeButton();
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeButton(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF icon(0, (height() - 16) / 2.0, 16, 16);
        IconPainter::paint(p, icon, kAttachmentsHeaderGlyph, 16, colors.textSecondary);
        const qreal left = icon.right() + 6;
        // The caption stops 8 pixels before the button. In a header 300 wide the 44 pixel button
        // starts at 256, so the caption runs from 22 to 248.
        const qreal right = m_button ? m_button->x() - 8 : width();
        paintOneLine(p, QRectF(left, 0, std::max<qreal>(0, right - left), height()), attachmentsCaptionStyle(),
                     QStringLiteral("Attachments"), colors.textSecondary);
    }

private:
    // The button is in no layout, so it is put at the right edge here after each resize and
    // whenever it is set.
    void placeButton() {
        if (m_button)
            m_button->move(width() - m_button->width(), (height() - m_button->height()) / 2);
    }
    QWidget* m_button = nullptr;
};

// One short line of text in place of the rows, wrapped when the section is narrow.
class AttachmentsSectionMessage : public QWidget {
public:
    explicit AttachmentsSectionMessage(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("attachmentsSectionMessage"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The flag only selects the colour, the warning red or a faded secondary tone. The geometry is
    // updated because another text can wrap to a different number of lines.
    void setText(QString text, bool failure) {
        m_text = std::move(text);
        m_failure = failure;
        setAccessibleName(m_text);
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    // Measures with the same style and text that paintEvent draws, rounded up so that the last
    // line is not cut.
    int heightForWidth(int width) const override {
        return int(std::ceil(TextBlock{attachmentsMessageStyle(), m_text}.measure(width).height()));
    }
    QSize sizeHint() const override {
        // Before the first layout the width may be 0, which would make the wrapped height
        // meaningless, so 320 stands in for it.
        const int w = width() > 0 ? width() : 320;
        return {w, heightForWidth(w)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        const QColor color = m_failure ? warningRed : withOpacity(colors.textSecondary, 0.7);
        TextBlock{attachmentsMessageStyle(), m_text}.paint(p, QRectF(rect()), color);
    }

private:
    QString m_text;
    bool m_failure = false;
};

// The cast is unchecked, so pass only m_message, which the constructor creates as this class. The
// header file declares it as a plain QWidget because the class is local to this file.
AttachmentsSectionMessage* attachmentsMessageOf(QWidget* widget) {
    return static_cast<AttachmentsSectionMessage*>(widget);
}

} // namespace

// The picker is taken by value, so the coroutine's own shared pointer keeps it alive while the
// dialog is open. A null picker gives the same empty result as a cancelled dialog, and the caller
// then does nothing.
QCoro::Task<std::optional<QString>> pickAttachmentFile(std::shared_ptr<FilePicker> picker, QWidget* parent) {
    if (!picker)
        co_return std::nullopt;
    co_return co_await picker->pickFile(parent, FilePickKind::anyFile);
}

AttachmentsSection::AttachmentsSection(ProviderContainer& container, QString entityType, QString entityId,
                                       bool editable, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_entityType(std::move(entityType))
    , m_entityId(std::move(entityId)) {
    setObjectName(QStringLiteral("attachmentsSection"));
    setAccessibleName(QStringLiteral("Attachments"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new AttachmentsSectionHeader(this);
    column->addWidget(m_header);
    column->addSpacing(8);

    m_spinnerBox = new QWidget(this);
    auto* spinnerRow = new QHBoxLayout(m_spinnerBox);
    spinnerRow->setContentsMargins(0, 16, 0, 16);
    m_spinner = new LoadingSpinner(20, 2, std::nullopt, m_spinnerBox);
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    column->addWidget(m_spinnerBox);

    m_message = new AttachmentsSectionMessage(this);
    column->addWidget(m_message);

    m_rowsBox = new QWidget(this);
    m_rowsBox->setObjectName(QStringLiteral("attachmentRows"));
    m_rowsColumn = new QVBoxLayout(m_rowsBox);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    column->addWidget(m_rowsBox);

    // Calls applyEditable and not setEditable: for false the latter would see no change and
    // return, leaving the header without its fixed height.
    applyEditable(editable);
    // The watch starts last because its callback uses the spinner box, message, row box and column
    // built above.
    m_list = watch(m_container, entityAttachmentsProvider(AttachmentEntityKey{m_entityType, m_entityId}), this,
                   [this](const AsyncValue<QList<Attachment>>& value) { showList(value); });
}

// m_list is the last member declared, so it is destroyed first; the child widgets its callback
// works on are deleted later, by QWidget's destructor.
AttachmentsSection::~AttachmentsSection() = default;

void AttachmentsSection::setEditable(bool editable) {
    if (editable != m_editable)
        applyEditable(editable);
}

// Does the work without comparing to the old value, so it also serves for the first setup. Running
// it twice with the same flag creates no second button.
void AttachmentsSection::applyEditable(bool editable) {
    auto* header = static_cast<AttachmentsSectionHeader*>(m_header);
    m_editable = editable;
    if (editable && !m_add) {
        // The header is the button's parent, so its position is relative to the header and it is
        // deleted along with it.
        m_add = new IconButton(
            kAttachmentsAddGlyph, 20, QSize(kAttachmentsAddButton, kAttachmentsAddButton),
            QStringLiteral("Add attachment"), [this] { addAttachment(); }, m_header);
        m_add->setObjectName(QStringLiteral("addAttachmentButton"));
        m_add->show();
    } else if (!editable && m_add) {
        delete m_add;
        m_add = nullptr;
    }
    // This has to follow the delete above, since the header keeps a plain pointer to the button
    // and would otherwise place or measure a deleted one at its next resize or paint.
    header->setButton(m_add);
    for (const QPointer<AttachmentRow>& row : m_rows)
        if (row)
            row->setEditable(editable);
    header->update();
}

// isVisibleTo asks whether the message would show if the section did, so the text is also returned
// while the section itself is still hidden.
QString AttachmentsSection::messageText() const {
    return m_message->isVisibleTo(this) ? attachmentsMessageOf(m_message)->text() : QString();
}

QList<AttachmentRow*> AttachmentsSection::rows() const {
    QList<AttachmentRow*> shown;
    // m_rows keeps its rows while the spinner or an error is shown, so that the next list can
    // reuse them; they are not reported as shown until then.
    if (m_shown != Shown::rows)
        return shown;
    for (const QPointer<AttachmentRow>& row : m_rows)
        if (row)
            shown.append(row.data());
    return shown;
}

// Shows exactly one of the three areas, with error and empty sharing the message widget. The text
// is set only for those two, so the old text stays in the hidden message; messageText checks
// visibility for that reason.
void AttachmentsSection::showOnly(Shown shown) {
    m_shown = shown;
    m_spinnerBox->setVisible(shown == Shown::loading);
    m_message->setVisible(shown == Shown::error || shown == Shown::empty);
    m_rowsBox->setVisible(shown == Shown::rows);
    if (shown == Shown::error)
        attachmentsMessageOf(m_message)->setText(QStringLiteral("Failed to load attachments"), true);
    else if (shown == Shown::empty)
        attachmentsMessageOf(m_message)->setText(QStringLiteral("Add files, images, or links"), false);
}

// The handlers stand for data, loading and error, in that order. The error's details are dropped
// here, as the user sees one fixed message.
void AttachmentsSection::showList(const AsyncValue<QList<Attachment>>& value) {
    value.when([this](const QList<Attachment>& attachments) { showRows(attachments); },
               [this] { showOnly(Shown::loading); },
               [this](const std::exception_ptr&, const QString&) { showOnly(Shown::error); });
}

void AttachmentsSection::showRows(const QList<Attachment>& attachments) {
    // Rows are kept by id, so a reload after another attachment's upload or delete leaves the others (their
    // thumbnails, a download in progress) alone.
    QHash<QString, QPointer<AttachmentRow>> existing;
    // Null pointers are rows that have already been deleted, so they are left out of the lookup.
    for (const QPointer<AttachmentRow>& row : m_rows)
        if (row)
            existing.insert(row->attachment().id(), row);
    QList<QPointer<AttachmentRow>> rows;
    for (const Attachment& attachment : attachments) {
        // take also removes the entry, so whatever remains in the map after the loop has no place
        // in the new list.
        QPointer<AttachmentRow> row = existing.take(attachment.id());
        if (row) {
            row->setAttachment(attachment);
        } else {
            row = new AttachmentRow(m_container, attachment, m_entityType, m_entityId, m_editable, m_rowsBox);
        }
        // Moving each row to the end in list order sorts the layout. With rows A, B, C and a new
        // list C, A, the layout goes A, B, C, then B, C, A, and removing B below leaves C, A.
        m_rowsColumn->removeWidget(row);
        m_rowsColumn->addWidget(row);
        row->show();
        rows.append(row);
    }
    // Hiding takes the row off the screen now, as deleteLater destroys it only once control is
    // back in the event loop.
    for (const QPointer<AttachmentRow>& gone : std::as_const(existing)) {
        // Later: the row's own menu or dialog callback may be what led here.
        gone->hide();
        m_rowsColumn->removeWidget(gone);
        gone->deleteLater();
    }
    m_rows = std::move(rows);
    showOnly(attachments.isEmpty() ? Shown::empty : Shown::rows);
}

void AttachmentsSection::addAttachment() {
    selectionFeedback();
    detach(addRun(this), QStringLiteral("AttachmentsSection: add"));
}

// The section must exist at the call, since self is used before the first suspension. It can be
// deleted during either wait, the file dialog or the upload, so self is tested after both.
QCoro::Task<> AttachmentsSection::addRun(QPointer<AttachmentsSection> self) {
    std::optional<QString> picked;
    std::exception_ptr pickFailure;
    try {
        picked = co_await pickAttachmentFile(self->m_container.read(filePickerProvider), self);
    } catch (const CancelledError&) {
        // Cancellation leaves the coroutine unreported; the catch-all below would turn it into an
        // error toast.
        throw;
    } catch (...) {
        // Kept for later, because the toast needs the section and that has to be checked first.
        pickFailure = std::current_exception();
    }
    if (!self)
        co_return;
    if (pickFailure) {
        showMutationErrorToast(self, pickFailure);
        co_return;
    }
    // The user closed the dialog without a file, which is no error, so nothing is said.
    if (!picked)
        co_return;
    AttachmentNotifier& attachments = self->m_container.read(attachmentProvider.notifier());
    // Copies that live in the coroutine, so the upload does not depend on the section's members if
    // it is deleted meanwhile.
    const std::optional<QString> entityId = self->m_entityId;
    const std::optional<QString> entityType = self->m_entityType;
    const AttachmentNotifier::UploadResult result = co_await attachments.upload(entityId, entityType, *picked);
    if (!self)
        co_return;
    // This upload's own outcome: another upload that ended meanwhile may have changed the notifier's state.
    if (result.attachment)
        showToast(self->m_container, QStringLiteral("Attachment uploaded"));
    else
        showMutationErrorToast(self, result.failure);
}

} // namespace korvella
