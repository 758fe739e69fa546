/*
 * Draws one attachment as a pressable card and runs its download-and-open and delete work. The
 * constructor and setAttachment pass the attachment to a thumbnail watch, whose values land in
 * showThumbnail and are drawn by paintEvent. Placement is done by hand: measuring, painting and
 * the menu button's position share the same constants and helpers, so a spacing change has to keep
 * them in step. Presses and menu choices start the coroutines openRun and deleteRun, which hold
 * the row through a QPointer because a list reload can delete it while they are suspended.
 */
#include "features/attachments/attachment_row.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "core/network/network_image_cache.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "data/session/session_providers.h"
#include "features/attachments/attachment_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/url_launcher.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kAttachmentMenuGlyph = 0xE404;     // more_vert
constexpr char32_t kAttachmentDownloadGlyph = 0xE201; // download
constexpr char32_t kAttachmentDeleteGlyph = 0xE1B9;   // delete
constexpr int kAttachmentMenuButton = 40;
constexpr int kAttachmentMenuGap = 8;
constexpr qreal kAttachmentCardRadius = 8;
constexpr int kAttachmentMenuWidth = 200;
const QString kAttachmentRowTag = QStringLiteral("AttachmentRow");

TextStyle attachmentNameStyle() {
    return TextStyle::make(14, 500);
}
TextStyle attachmentSizeStyle() {
    return TextStyle::make(12, 400);
}

TextBlock attachmentNameBlock(const QString& name) {
    TextBlock block{attachmentNameStyle(), name};
    block.maxLines = 2;
    return block;
}

} // namespace

AttachmentRow::AttachmentRow(ProviderContainer& container, Attachment attachment, QString entityType, QString entityId,
                             bool editable, QWidget* parent)
    : PressableControl(nullptr, parent)
    , m_container(container)
    , m_attachment(std::move(attachment))
    , m_entityType(std::move(entityType))
    , m_entityId(std::move(entityId)) {
    setObjectName(QStringLiteral("attachmentRow"));
    setAccessibleName(m_attachment.originalFilename());
    setOnPressed([this] { open(); });
    // The name may wrap to a second line in a narrow row, so layouts have to ask for the height at
    // a given width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // With false this returns at once, since m_editable starts false and there is no menu yet;
    // with true it builds the menu button.
    setEditable(editable);
    watchThumbnail();
}

// m_thumbnailWatch is the last member declared, so it is destroyed first, while the images and the
// address that showThumbnail uses still exist.
AttachmentRow::~AttachmentRow() = default;

void AttachmentRow::setAttachment(Attachment attachment) {
    if (attachment == m_attachment)
        return;
    // The new value is stored before the calls below because they read the name, type and address
    // from m_attachment. The geometry is updated too, as a longer name can change the row's
    // height.
    m_attachment = std::move(attachment);
    setAccessibleName(m_attachment.originalFilename());
    watchThumbnail();
    updateGeometry();
    update();
}

void AttachmentRow::setEditable(bool editable) {
    // The second test compares the flag with the button itself, so the early return is taken when
    // both already agree with the request.
    if (editable == m_editable && (m_menu != nullptr) == editable)
        return;
    m_editable = editable;
    if (editable && !m_menu) {
        m_menu = new IconButton(
            kAttachmentMenuGlyph, 20, QSize(kAttachmentMenuButton, kAttachmentMenuButton),
            QStringLiteral("More options"), [this] { openMenu(); }, this);
        m_menu->setObjectName(QStringLiteral("attachmentRowMenu"));
        m_menu->show();
    } else if (!editable && m_menu) {
        // The pointer is cleared right after the delete because resizeEvent, openMenu and the next
        // setEditable test it for null.
        delete m_menu;
        m_menu = nullptr;
    }
    // Adding a button does not resize the row, so no resize event would place it; the handler
    // ignores its argument, which makes null fine here. The text width changes as well, by 48
    // pixels, so the height is asked for again.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

AttachmentTypeLook AttachmentRow::typeLook() const {
    return attachmentTypeLook(m_attachment.mimeType(), m_attachment.originalFilename());
}

// Brings the thumbnail watch in line with m_attachment. A type that is not an image drops the
// watch and both pictures, which makes paintEvent fall back to the type tile.
void AttachmentRow::watchThumbnail() {
    if (!isImageAttachment(m_attachment.mimeType())) {
        m_thumbnailWatch = Subscription();
        m_thumbnailUrl.clear();
        m_thumbnail = QImage();
        m_scaled = QPixmap();
        return;
    }
    const NetworkImageRequest request =
        attachmentThumbnailRequest(m_attachment.downloadUrl(), m_container.read(apiBaseUrlProvider),
                                   m_container.read(authStateProvider).accessToken);
    // A reload that leaves the picture's address unchanged keeps the running watch and the loaded
    // picture, so the tile does not flicker back to its type icon.
    if (request.url == m_thumbnailUrl && m_thumbnailWatch.active())
        return;
    // The old picture is cleared before the new watch starts, so the tile never shows the previous
    // file's picture under the new name. The address is stored first because showThumbnail puts it
    // in its log line.
    m_thumbnailUrl = request.url;
    m_thumbnailFailed = false;
    m_thumbnail = QImage();
    m_scaled = QPixmap();
    m_thumbnailWatch = watch(m_container, networkImageProvider(request), this,
                             [this](const AsyncValue<LoadedImage>& value) { showThumbnail(value); });
}

// Takes three cases: a usable image replaces the picture, an error clears it, and anything else,
// such as loading, leaves the tile as it was. m_thumbnailFailed limits the log to one line per run
// of failures; a loaded image or a new address resets it.
void AttachmentRow::showThumbnail(const AsyncValue<LoadedImage>& value) {
    if (const LoadedImage* loaded = value.valuePtr(); loaded && !loaded->image.isNull()) {
        m_thumbnail = loaded->image;
        m_scaled = QPixmap();
        m_thumbnailFailed = false;
    } else if (value.hasError()) {
        m_thumbnail = QImage();
        m_scaled = QPixmap();
        if (!m_thumbnailFailed)
            logLine(QStringLiteral("AttachmentList: thumbnail failed for ") + imageUrlForLog(m_thumbnailUrl) +
                    QStringLiteral(": ") + value.errorMessage());
        m_thumbnailFailed = true;
    }
    update();
}

// Call this only with a picture loaded, as paintEvent does after showsThumbnail. The result is
// cached in device pixels: at a ratio of 1.5 the 40 pixel tile needs a side of 60. A move to a
// screen with another ratio changes the side and so rebuilds the pixmap.
const QPixmap& AttachmentRow::scaledThumbnail() {
    const qreal ratio = devicePixelRatioF();
    const int side = int(std::ceil(kTileSize * ratio));
    if (m_scaled.isNull() || m_scaled.width() != side) {
        // Scaled to cover the tile, then its middle cut out.
        const QImage covered = m_thumbnail.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A 400 by 200 picture scaled for a side of 60 becomes 120 by 60, and the cut starts at x
        // = 30, dropping 30 pixels on both sides.
        const QImage middle = covered.copy((covered.width() - side) / 2, (covered.height() - side) / 2, side, side);
        m_scaled = QPixmap::fromImage(middle);
        m_scaled.setDevicePixelRatio(ratio);
    }
    return m_scaled;
}

QRect AttachmentRow::cardRect() const {
    return QRect(0, 0, width(), std::max(0, height() - kGapBelow));
}

// Gives only the left edge and width of the text; top and height stay 0 and callers supply their
// own. At width 360 the text starts at 64 and ends at 348, or at 300 when editable, leaving room
// for the 40 pixel button and its 8 pixel gap. Very narrow rows get width 0, not a negative one.
QRectF AttachmentRow::textRect(int width) const {
    const qreal left = kPadding + kTileSize + kPadding;
    const qreal right = width - kPadding - (m_editable ? kAttachmentMenuButton + kAttachmentMenuGap : 0);
    return QRectF(left, 0, std::max<qreal>(0, right - left), 0);
}

// The 2 is the gap between name and size line; paintEvent uses the same sum to centre the text, so
// change both together.
double AttachmentRow::textHeight(double textWidth) const {
    const double name = attachmentNameBlock(m_attachment.originalFilename()).measure(textWidth).height();
    return name + 2 + attachmentSizeStyle().lineHeight();
}

// A text no taller than the tile gives 12 + 40 + 12 + 8 = 72, of which cardRect leaves out the
// last 8.
int AttachmentRow::heightForWidth(int width) const {
    const double inner = std::max<double>(kTileSize, textHeight(textRect(width).width()));
    return int(std::ceil(kPadding + inner + kPadding)) + kGapBelow;
}

QSize AttachmentRow::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

QSize AttachmentRow::minimumSizeHint() const {
    return {kPadding * 3 + kTileSize + 40, heightForWidth(kPadding * 3 + kTileSize + 40)};
}

void AttachmentRow::resizeEvent(QResizeEvent*) {
    if (m_menu) {
        const QRect card = cardRect();
        // QRect::right() is one less than the true edge, hence the + 1. In a row 360 wide the
        // button starts at 360 - 12 - 40 = 308, which is 8 past the end of the text.
        m_menu->move(card.right() + 1 - kPadding - kAttachmentMenuButton,
                     card.top() + (card.height() - kAttachmentMenuButton) / 2);
    }
}

void AttachmentRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF card(cardRect());
    RoundedBoxLook look;
    look.radius = kAttachmentCardRadius;
    look.fill = colors.surface;
    look.outline = withOpacity(colors.textPrimary, 0.1);
    look.outlineWidth = 1;
    look.outlineInset = 0.5;
    RoundedBoxCache::paint(p, card, look);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.06 : 0.03));
        p.drawRoundedRect(card, kAttachmentCardRadius, kAttachmentCardRadius);
    }

    const QRectF tile(card.left() + kPadding, card.center().y() - kTileSize / 2.0, kTileSize, kTileSize);
    if (showsThumbnail()) {
        QPainterPath corners;
        corners.addRoundedRect(tile, 8, 8);
        // The clip rounds the picture's corners; without the restore it would also cut off the
        // name and size drawn afterwards.
        p.save();
        p.setClipPath(corners);
        p.drawPixmap(tile.topLeft(), scaledThumbnail());
        p.restore();
    } else {
        const AttachmentTypeLook type = typeLook();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(type.color, 0.1));
        p.drawRoundedRect(tile, 8, 8);
        IconPainter::paint(p, tile, type.icon, 20, type.color);
    }

    const QRectF text = textRect(width());
    const TextBlock name = attachmentNameBlock(m_attachment.originalFilename());
    const double nameHeight = name.measure(text.width()).height();
    const double sizeHeight = attachmentSizeStyle().lineHeight();
    // Name, gap and size line are centred as one block, so a one-line name sits lower than the
    // first line of a two-line name.
    const double top = card.center().y() - (nameHeight + 2 + sizeHeight) / 2;
    name.paint(p, QRectF(text.left(), top, text.width(), nameHeight), colors.textPrimary);
    paintOneLine(p, QRectF(text.left(), top + nameHeight + 2, text.width(), sizeHeight), attachmentSizeStyle(),
                 sizeText(), colors.textSecondary);
    // Painted last so that the ring lies over the card's fill and contents.
    if (keyboardFocus())
        paintFocusRing(p, card, kAttachmentCardRadius);
}

void AttachmentRow::open() {
    selectionFeedback();
    detach(openRun(this), kAttachmentRowTag + QStringLiteral(": open"));
}

// Values other than these two are ignored.
void AttachmentRow::onMenuAction(const QString& value) {
    if (value == QLatin1String("download"))
        open();
    else if (value == QLatin1String("delete"))
        confirmDelete();
}

void AttachmentRow::openMenu() {
    if (!m_menu)
        return;
    // The button's bottom right corner; the menu opens 200 pixels to the left of it, so that it
    // extends back over the row.
    const QPoint below = m_menu->mapToGlobal(QPoint(m_menu->width(), m_menu->height()));
    QList<ContextMenuEntry> entries{
        contextMenuItem(kAttachmentDownloadGlyph, QStringLiteral("Download"), QStringLiteral("download")),
        contextMenuItem(kAttachmentDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), warningRed,
                        warningRed),
    };
    showContextMenuAt(this, below - QPoint(kAttachmentMenuWidth, 0), std::move(entries),
                      [this](const std::optional<QString>& value) {
                          if (value)
                              onMenuAction(*value);
                      });
}

void AttachmentRow::confirmDelete() {
    QList<DialogChoice> choices{{QStringLiteral("Cancel"), QStringLiteral("false")},
                                {QStringLiteral("Delete"), QStringLiteral("true"), warningRed}};
    askChoice(this, QStringLiteral("Delete attachment"),
              QStringLiteral("Delete \"") + m_attachment.originalFilename() + QStringLiteral("\"?"), std::move(choices),
              [this](const std::optional<QString>& answer) {
                  // A dialog closed without a choice gives an empty optional, which compares
                  // unequal to "true", so nothing is deleted.
                  if (answer == QStringLiteral("true"))
                      detach(deleteRun(this), kAttachmentRowTag + QStringLiteral(": delete"));
              });
}

// The row must exist when this is called, since self is used before the first suspension. The
// attachment is copied because setAttachment may replace the member, or the row may go, during the
// download.
QCoro::Task<> AttachmentRow::openRun(QPointer<AttachmentRow> self) {
    AttachmentNotifier& attachments = self->m_container.read(attachmentProvider.notifier());
    const Attachment attachment = self->m_attachment;
    QString path;
    std::exception_ptr failure;
    try {
        path = co_await attachments.downloadToTemp(attachment);
    } catch (const CancelledError&) {
        // Cancellation is passed on to the detached task instead of being shown to the user as a
        // failure; this handler has to stand before the catch-all.
        throw;
    } catch (...) {
        // The error is kept until the check below, so that neither outcome touches a row deleted
        // during the download.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    try {
        const LocalFileOpener opener = self->m_container.read(localFileOpenerProvider);
        // A refusal comes back as a result, not an exception, so it gets its own informational
        // toast; errors thrown while opening reach the handler below.
        if (openDownloadedFile(path, opener) == DownloadedFileOpening::refusedAsProgram)
            showToast(self->m_container, QString::fromLatin1(kAttachmentNotOpenedText), ToastTone::info);
    } catch (...) {
        showMutationErrorToast(self, std::current_exception());
    }
}

// The three ids are copied before the await, as the row may be gone afterwards. Success shows
// nothing here and does not remove the row: AttachmentsSection::showRows does that once the list
// arrives without this id.
QCoro::Task<> AttachmentRow::deleteRun(QPointer<AttachmentRow> self) {
    AttachmentNotifier& attachments = self->m_container.read(attachmentProvider.notifier());
    const QString id = self->m_attachment.id();
    const QString entityId = self->m_entityId;
    const QString entityType = self->m_entityType;
    const AttachmentNotifier::DeleteResult result = co_await attachments.deleteAttachment(id, entityId, entityType);
    if (!self)
        co_return;
    if (!result.succeeded())
        showMutationErrorToast(self, result.failure);
}

} // namespace korvella
