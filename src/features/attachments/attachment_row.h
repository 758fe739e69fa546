#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/attachment.h"
#include "features/attachments/attachment_display.h"
#include "shared/components/search/pressable_control.h"
#include "shared/utils/network_image.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace korvella {

class IconButton;
class ProviderContainer;

// What the row says when it downloaded a file but would not open it.
inline constexpr const char* kAttachmentNotOpenedText = "Downloaded, but not opened: this file could run a program";

// One attachment in a card: its picture or type tile, its name (two lines at most) and size, and, when editable,
// a menu with "Download" and "Delete". A press on the card downloads the file into the private folder and opens
// it in the system's program for it, unless it could run a program.
class AttachmentRow : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kTileSize = 40;
    static constexpr int kGapBelow = 8;

    AttachmentRow(ProviderContainer& container, Attachment attachment, QString entityType, QString entityId,
                  bool editable, QWidget* parent = nullptr);
    ~AttachmentRow() override;

    const Attachment& attachment() const { return m_attachment; }
    // The same attachment as the server lists it now (a reload); a new picture address loads its thumbnail again.
    void setAttachment(Attachment attachment);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The card's tap and the "Download" entry: download, then open.
    void open();
    // A menu entry's value: "download" or "delete".
    void onMenuAction(const QString& value);
    // Opens the row's menu under its button (editable rows only).
    void openMenu();
    // Asks "Delete attachment"; deletes only on "Delete".
    void confirmDelete();

    IconButton* menuButton() const { return m_menu; }
    AttachmentTypeLook typeLook() const;
    QString sizeText() const { return formatAttachmentSize(m_attachment.sizeBytes()); }
    // Whether the leading tile shows the picture (loaded) rather than the type tile.
    bool showsThumbnail() const { return !m_thumbnail.isNull(); }
    // The card, without the gap below it.
    QRect cardRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QRectF pressArea() const override { return QRectF(cardRect()); }

private:
    void watchThumbnail();
    void showThumbnail(const AsyncValue<LoadedImage>& value);
    QRectF textRect(int width) const;
    double textHeight(double textWidth) const;
    const QPixmap& scaledThumbnail();

    static QCoro::Task<> openRun(QPointer<AttachmentRow> self);
    static QCoro::Task<> deleteRun(QPointer<AttachmentRow> self);

    ProviderContainer& m_container;
    Attachment m_attachment;
    QString m_entityType;
    QString m_entityId;
    bool m_editable = false;
    QString m_thumbnailUrl;
    bool m_thumbnailFailed = false;
    QImage m_thumbnail;
    QPixmap m_scaled;
    IconButton* m_menu = nullptr;
    Subscription m_thumbnailWatch;
};

} // namespace korvella
