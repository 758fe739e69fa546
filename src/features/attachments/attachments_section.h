#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/attachment.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace korvella {

class AttachmentRow;
class FilePicker;
class IconButton;
class LoadingSpinner;
class ProviderContainer;

// Asks the system's file picker for one file of any kind, without a title or filter: its path, or nothing when the
// user cancelled. The picker's own failure is thrown.
QCoro::Task<std::optional<QString>> pickAttachmentFile(std::shared_ptr<FilePicker> picker, QWidget* parent);

// The attachments of one task or note: a header ("Attachments", and the add button when editable), then a spinner
// while the list loads, "Failed to load attachments", "Add files, images, or links" for none, or one row each.
// Rows open their file whether or not the section is editable; only an editable one adds and deletes. The list
// is the entity's entityAttachmentsProvider, watched while the section lives.
class AttachmentsSection : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, rows };

    AttachmentsSection(ProviderContainer& container, QString entityType, QString entityId, bool editable,
                       QWidget* parent = nullptr);
    ~AttachmentsSection() override;

    const QString& entityType() const { return m_entityType; }
    const QString& entityId() const { return m_entityId; }
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The add button's action: pick a file, upload it, then say how it went while the section is shown.
    void addAttachment();

    Shown shown() const { return m_shown; }
    // The text shown in place of rows ("Failed to load attachments", "Add files, images, or links"), else empty.
    QString messageText() const;
    IconButton* addButton() const { return m_add; }
    QList<AttachmentRow*> rows() const;

private:
    void applyEditable(bool editable);
    void showList(const AsyncValue<QList<Attachment>>& value);
    void showRows(const QList<Attachment>& attachments);
    void showOnly(Shown shown);

    static QCoro::Task<> addRun(QPointer<AttachmentsSection> self);

    ProviderContainer& m_container;
    QString m_entityType;
    QString m_entityId;
    bool m_editable = false;
    Shown m_shown = Shown::loading;
    QWidget* m_header;
    IconButton* m_add = nullptr;
    QWidget* m_spinnerBox;
    LoadingSpinner* m_spinner;
    QWidget* m_message;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rowsColumn;
    QList<QPointer<AttachmentRow>> m_rows;
    Subscription m_list;
};

} // namespace korvella
