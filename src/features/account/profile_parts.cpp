/*
 * Draws the custom widgets of the profile page and runs its photo dialog. The painted widgets look
 * up their theme colours on each paint and work out their geometry from their current size. The
 * avatar gets its data through setUser(), which watches the network image; results arrive in
 * showImage(), and look() decides from the stored address and image what is painted. The photo
 * dialog answers with an optional string, which openProfilePhotoDialog() carries through the
 * overlay's result to the caller, so that cancelling and clearing remain two different answers.
 */
#include "features/account/profile_parts.h"

#include "core/log/log.h"
#include "core/network/network_image_cache.h"
#include "core/state/watch.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/network_image.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kProfileLinkGlyph = 0xE380;
constexpr char32_t kProfileChevronGlyph = 0xE15F;
// Used in the size hint as well as in placement(), so that a row given its hinted width does not
// have to shorten its text.
constexpr int kProfileTextIconGap = 6;
constexpr int kPhotoDialogBodyWidth = 360;

// Cuts after a whole user-visible character, not after one UTF-16 unit, so an emoji or a letter
// with a combining accent is not split. For empty text the finder has no further boundary and the
// text comes back as it is.
QString firstGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? text : text.left(end);
}

QIcon profileFieldIcon(const QWidget* field, char32_t glyph) {
    const qreal ratio = field->devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so the painter below still
    // works in logical units. At ratio 2 it holds 36 by 36 pixels and is painted as 18 by 18.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be cleared before the glyph goes on top.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    IconPainter::paint(painter, QRectF(0, 0, 18, 18), glyph, 18, AppColors::of(field).textSecondary);
    return QIcon(pixmap);
}

} // namespace

namespace profileText {

// Takes the first character of the first and of the last word and ignores those between: "Anna
// Maria Berg" gives "AB", "anna" gives "A", and a blank name gives "?".
QString initials(const QString& displayName) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = displayName.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    QString out = firstGrapheme(parts.first()).toUpper();
    if (parts.size() > 1)
        out += firstGrapheme(parts.last()).toUpper();
    return out;
}

QString memberSince(const DateTime& createdAt) {
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const DateTime::Wall wall = createdAt.wall();
    // The month is clamped before it is used as an index, so a value outside 1 to 12 cannot read
    // past the array: 0 gives January and 13 gives December. The names are English whatever the
    // system language.
    return QStringLiteral("Member since %1 %2")
        .arg(QString::fromLatin1(months[std::clamp(wall.month, 1, 12) - 1]))
        .arg(wall.year);
}

bool isFetchablePhotoUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

} // namespace profileText

ProfileAvatar::ProfileAvatar(ProviderContainer& container, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_container(container) {
    // The container is kept as a reference and used in later setUser() calls, so it has to outlive
    // the avatar.
    setObjectName(QStringLiteral("profileAvatar"));
    setAccessibleName(QStringLiteral("Profile photo"));
    setToolTip(QStringLiteral("Change photo"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(diameter, diameter);
}

void ProfileAvatar::setUser(const QString& displayName, const std::optional<QString>& photoUrl) {
    // The initials follow each call, while the image is touched only when the address changes.
    // Setting the same user again therefore causes no flicker and no second load. A missing
    // address and an empty one count as the same.
    m_initials = profileText::initials(displayName);
    const QString url = photoUrl.value_or(QString());
    if (url != m_url) {
        m_url = url;
        m_image = QImage();
        m_failureLogged = false;
        // Drops the old watch even if no new one follows, so a late result for the former address
        // cannot appear under the new one.
        m_imageWatch = Subscription();
        if (!m_url.isEmpty()) {
            if (profileText::isFetchablePhotoUrl(m_url)) {
                m_imageWatch = watch(m_container, networkImageProvider(NetworkImageRequest{m_url, {}}), this,
                                     [this](const AsyncValue<LoadedImage>& value) { showImage(value); });
            } else {
                // The refused address stays in m_url, so look() reports empty and not initials,
                // just as for an image that failed to load.
                logLine(QStringLiteral("ProfileAvatar: refused photo address ") + imageUrlForLog(m_url));
            }
        }
    }
    update();
}

void ProfileAvatar::showImage(const AsyncValue<LoadedImage>& value) {
    // A value that carries a null image is treated like no value at all.
    if (const LoadedImage* loaded = value.valuePtr(); loaded && !loaded->image.isNull()) {
        m_image = loaded->image;
    } else {
        m_image = QImage();
        // Logs one failure per address, however often the watch reports it; setUser() resets the
        // flag when the address changes.
        if (value.hasError() && !m_failureLogged) {
            m_failureLogged = true;
            logLine(QStringLiteral("ProfileAvatar: failed to load ") + imageUrlForLog(m_url) + QStringLiteral(": ") +
                    value.errorMessage());
        }
    }
    update();
}

// Initials stand for "no address". An address without an image, whether still loading, failed or
// refused, gives the plain disc.
ProfileAvatar::Look ProfileAvatar::look() const {
    if (m_url.isEmpty())
        return Look::initials;
    return m_image.isNull() ? Look::empty : Look::photo;
}

// The half-pixel inset keeps the smoothed edge of the circle inside the widget.
QRectF ProfileAvatar::circle() const {
    return QRectF(0.5, 0.5, diameter - 1.0, diameter - 1.0);
}

QRectF ProfileAvatar::pressArea() const {
    return circle();
}

void ProfileAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = circle();
    QPainterPath round;
    round.addEllipse(box);
    switch (look()) {
    case Look::initials: {
        // Runs from a lighter accent at the top left to a darker one at the bottom right.
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, accentColor.lighter(118));
        gradient.setColorAt(1, accentColor.darker(112));
        p.fillPath(round, gradient);
        p.setPen(Qt::white);
        p.setFont(TextStyle::make(36, 700).font());
        p.drawText(box, Qt::AlignCenter, m_initials);
        break;
    }
    case Look::photo: {
        // Scaled to cover the circle, the overflow cut by the clip.
        const QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // Centres the scaled image on the circle. An image of 200 by 100 in a box of side s
        // becomes 2s by s and hangs over by s/2 on the left and on the right.
        const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                            size.height());
        // The clip is limited to the image; restore() removes it before the ring below is drawn.
        p.save();
        p.setClipPath(round);
        p.drawImage(target, m_image);
        p.restore();
        break;
    }
    case Look::empty:
        p.fillPath(round, colors.surfaceSunken);
        break;
    }
    if (hovered() || keyboardFocus()) {
        // The pen is 2 wide and straddles its path, so the inset of 1 puts the ring's outer edge
        // exactly on the circle's edge.
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
}

ProfileTextRow::ProfileTextRow(TextStyle style, Tone tone, char32_t glyph, qreal glyphSize, std::function<void()> onTap,
                               QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_style(std::move(style))
    , m_tone(tone)
    , m_glyph(glyph)
    , m_glyphSize(glyphSize) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The taller of text and glyph sets the height, plus 8 for air: a font height of 17.2 with a
    // glyph of 16 gives 18 + 8 = 26. It reads m_style because the style parameter has already been
    // moved from.
    setFixedHeight(int(std::ceil(std::max<qreal>(QFontMetricsF(m_style.font()).height(), glyphSize))) + 8);
}

void ProfileTextRow::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize ProfileTextRow::sizeHint() const {
    const qreal textWidth = QFontMetricsF(m_style.font()).horizontalAdvance(m_text);
    return {int(std::ceil(textWidth + kProfileTextIconGap + m_glyphSize)), height()};
}

// Far narrower than the full text, since placement() can shorten it. With a glyph of 16 this is
// 56, which leaves 34 for the text.
QSize ProfileTextRow::minimumSizeHint() const {
    return {int(m_glyphSize) + 40, height()};
}

// Single source of the row's geometry, used for painting, for shownText() and for pressArea(), so
// that what is seen and what is pressed agree. Text and icon are centred as one group: with width
// 200, glyph 16 and a text 100 wide, the total is 122, the text starts at 39 and the icon at 145.
ProfileTextRow::Placement ProfileTextRow::placement() const {
    const QFontMetricsF metrics(m_style.font());
    // In a row narrower than the gap and glyph the room would be negative, hence the floor of 0.
    const qreal room = std::max<qreal>(0, width() - kProfileTextIconGap - m_glyphSize);
    Placement out;
    out.text = metrics.elidedText(m_text, Qt::ElideRight, room);
    // Even the ellipsis alone can be wider than the room, so the width is capped.
    const qreal textWidth = std::min(room, metrics.horizontalAdvance(out.text));
    const qreal total = textWidth + kProfileTextIconGap + m_glyphSize;
    const qreal left = (width() - total) / 2;
    out.textBox = QRectF(left, 0, textWidth, height());
    out.iconBox =
        QRectF(left + textWidth + kProfileTextIconGap, (height() - m_glyphSize) / 2, m_glyphSize, m_glyphSize);
    return out;
}

QString ProfileTextRow::shownText() const {
    return placement().text;
}

// Covers the text and icon with 4 extra on each side, not the whole row, which may stretch much
// wider.
QRectF ProfileTextRow::pressArea() const {
    const Placement at = placement();
    return at.textBox.united(at.iconBox).adjusted(-4, 0, 4, 0);
}

void ProfileTextRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Placement at = placement();
    const QColor ink = m_tone == Tone::primary ? colors.textPrimary : colors.textSecondary;
    if (keyboardFocus()) {
        p.setPen(QPen(accentColor, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen width, which keeps the whole stroke inside the press area.
        p.drawRoundedRect(pressArea().adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    p.setFont(m_style.font());
    p.setPen(ink);
    // Drawn a little wider than measured: a fractional advance must not drop the last letter.
    p.drawText(at.textBox.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter, at.text);
    IconPainter::paint(p, at.iconBox, m_glyph, m_glyphSize, hovered() ? accentColor : colors.textSecondary);
}

ProfileNameFrame::ProfileNameFrame(QLineEdit* field, QWidget* parent)
    : QWidget(parent)
    , m_field(field) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    // The frame becomes the field's parent and so deletes it along with itself.
    field->setParent(this);
    field->setFrame(false);
    QPalette palette = field->palette();
    // The frame paints the background, so the field's own must be transparent or it would cover
    // the rounded surface.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, withOpacity(accentColor, 0.35));
    // The selection colour is mostly see-through, so selected text keeps its normal colour to stay
    // readable.
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    field->setPalette(palette);
    layout->addWidget(field);
    // The border depends on the field's focus, and a focus change in the child does not by itself
    // repaint the frame.
    field->installEventFilter(this);
}

bool ProfileNameFrame::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the field handles the event, but update() only schedules a repaint,
    // so hasFocus() is read once the change has taken effect. The event is not consumed here.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void ProfileNameFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool focused = m_field->hasFocus();
    p.setPen(QPen(focused ? accentColor : colors.borderStrong, focused ? 2 : 1));
    p.setBrush(colors.surface);
    // Inset by 1 so that the focused border, 2 wide, still fits inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}

ProfileCaption::ProfileCaption(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("profileMemberSince"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(20);
}

void ProfileCaption::setText(const QString& text) {
    m_text = text;
    // Assistive tools get the full text even when the painted one is shortened.
    setAccessibleName(text);
    update();
}

QSize ProfileCaption::sizeHint() const {
    return {int(QFontMetricsF(TextStyle::make(12, 400).font()).horizontalAdvance(m_text)) + 4, 20};
}

void ProfileCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(TextStyle::make(12, 400).font());
    p.setPen(withOpacity(AppColors::of(this).textSecondary, 0.7));
    const QFontMetricsF metrics(p.font());
    p.drawText(rect(), Qt::AlignCenter, metrics.elidedText(m_text, Qt::ElideRight, width()));
}

ProfileLinkRow::ProfileLinkRow(char32_t icon, QString title, QString subtitle, std::function<void()> onTap,
                               QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_icon(icon)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle)) {
    // Reads the members, since the parameters were moved into them.
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(72);
}

void ProfileLinkRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(keyboardFocus() ? accentColor : colors.border, 1));
    p.setBrush(hovered() ? colors.surfaceRaised : colors.surface);
    p.drawRoundedRect(card, 12, 12);

    // At the fixed height of 72 the tile starts 16 from the top, the same distance as from the
    // left.
    const QRectF tile(16, (height() - 40) / 2.0, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.accentSoft);
    p.drawRoundedRect(tile, 10, 10);
    IconPainter::paint(p, tile, m_icon, 22, accentColor);

    const qreal left = tile.right() + 14;
    // Keeps the text clear of the chevron: margin 16, icon 20 and gap 8. In a row 400 wide the
    // text runs from 70 to 356 and the chevron from 364 to 384. The chevron's rectangle below
    // repeats the 16 and 20, so change them together.
    const qreal right = width() - 16 - 20 - 8;
    const QFont titleFont = TextStyle::make(15, 600).font();
    const QFont subtitleFont = TextStyle::make(13, 400).font();
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(QRectF(left, 14, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, right - left));
    p.setFont(subtitleFont);
    p.setPen(colors.textSecondary);
    p.drawText(QRectF(left, 37, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, right - left));
    IconPainter::paint(p, QRectF(width() - 16 - 20, (height() - 20) / 2.0, 20, 20), kProfileChevronGlyph, 20,
                       colors.textSecondary, layoutDirection() == Qt::RightToLeft);
}

DestructiveOutlinedButton::DestructiveOutlinedButton(char32_t icon, QString label, std::function<void()> onPressed,
                                                     QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_icon(icon)
    , m_label(std::move(label)) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(48);
}

QSize DestructiveOutlinedButton::sizeHint() const {
    // Of the extra 80, icon and gap take 28, which leaves 26 on each side of the content.
    return {int(QFontMetricsF(TextStyle::make(15, 600).font()).horizontalAdvance(m_label)) + 80, 48};
}

void DestructiveOutlinedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = AppColors::of(this).danger;
    // Hover and keyboard focus share a light tint; pressing deepens it from 0.08 to 0.14.
    const bool lit = hovered() || keyboardFocus() || pressed();
    p.setPen(QPen(ink, keyboardFocus() ? 2 : 1));
    p.setBrush(lit ? withOpacity(ink, pressed() ? 0.14 : 0.08) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QFont font = TextStyle::make(15, 600).font();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
    // Icon, gap and label are centred as one group. A label 100 wide in a button of 300 gives a
    // total of 128, the icon at 86 and the text at 114. The 28 used for the text below is this 20
    // + 8, and the 2 added to its width leaves room for a fractional advance.
    const qreal total = 20 + 8 + textWidth;
    const qreal left = (width() - total) / 2;
    IconPainter::paint(p, QRectF(left, (height() - 20) / 2.0, 20, 20), m_icon, 20, ink);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(left + 28, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

ProfilePhotoDialog::ProfilePhotoDialog(const QString& currentUrl, std::function<void(std::optional<QString>)> onAnswer,
                                       QWidget* parent)
    : QWidget(parent)
    , m_onAnswer(std::move(onAnswer)) {
    setObjectName(QStringLiteral("profilePhotoDialog"));
    setAccessibleName(QStringLiteral("Profile photo"));
    // Body width plus the left and right margins of 24 set below: 360 + 48 = 408.
    setFixedWidth(kPhotoDialogBodyWidth + 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Profile photo"), this);
    title->setFont(TextStyle::make(20, 700).font());
    layout->addWidget(title);
    auto* body = new WrappedLabel(QStringLiteral("Paste an image URL (https://…) to use as your avatar, or clear the "
                                                 "field to remove the current one."),
                                  this);
    body->setFont(TextStyle::make(14, 400).font());
    layout->addWidget(body);

    auto* label = new QLabel(QStringLiteral("Image URL"), this);
    label->setFont(TextStyle::make(13, 600).font());
    layout->addWidget(label);
    m_field = new QLineEdit(currentUrl, this);
    m_field->setObjectName(QStringLiteral("profilePhotoUrl"));
    m_field->setAccessibleName(QStringLiteral("Image URL"));
    m_field->setPlaceholderText(QStringLiteral("https://example.com/photo.jpg"));
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_field->addAction(profileFieldIcon(m_field, kProfileLinkGlyph), QLineEdit::LeadingPosition);
    label->setBuddy(m_field);
    layout->addWidget(m_field);
    // Return gives the same answer as Save. An emptied field answers with an empty string, which
    // is also what Clear sends.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { answer(m_field->text().trimmed()); });

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    const auto save = [this] { answer(m_field->text().trimmed()); };
    // Clear is offered only if there is an address to remove.
    if (!currentUrl.isEmpty()) {
        const auto clear = [this] { answer(QString()); };
        auto* button = new DialogTextButton(QStringLiteral("Clear"), warningRed, clear, this);
        button->setObjectName(QStringLiteral("profilePhotoClear"));
        actions->addWidget(button);
        // m_actions repeats the buttons in their order for actionLabels() and pressAction(); a new
        // button needs an entry here too.
        m_actions.append({QStringLiteral("Clear"), clear});
    }
    // No value means "leave the photo as it is", in contrast to the empty string of Clear.
    const auto cancel = [this] { answer(std::nullopt); };
    auto* cancelButton = new DialogTextButton(QStringLiteral("Cancel"), std::nullopt, cancel, this);
    cancelButton->setObjectName(QStringLiteral("profilePhotoCancel"));
    actions->addWidget(cancelButton);
    m_actions.append({QStringLiteral("Cancel"), cancel});
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("profilePhotoSave"));
    saveButton->setProperty("kind", QStringLiteral("filled"));
    connect(saveButton, &QPushButton::clicked, this, save);
    actions->addWidget(saveButton);
    m_actions.append({QStringLiteral("Save"), save});
    layout->addLayout(actions);
    // The dialog is not on screen yet during construction, so focus is set from the event loop.
    // With the field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

QStringList ProfilePhotoDialog::actionLabels() const {
    QStringList out;
    for (const auto& action : m_actions)
        out << action.first;
    return out;
}

// Runs the same function as the button with this label. A label that is not offered, such as
// "Clear" without a current address, does nothing.
void ProfilePhotoDialog::pressAction(const QString& label) {
    for (const auto& action : m_actions)
        if (action.first == label)
            action.second();
}

// Only reports the answer; closing is left to the callback.
void ProfilePhotoDialog::answer(std::optional<QString> value) {
    if (m_onAnswer)
        m_onAnswer(std::move(value));
}

void openProfilePhotoDialog(QWidget* context, const QString& currentUrl,
                            std::function<void(std::optional<QString>)> onClosed) {
    if (!context)
        return;
    // The dialog's callback needs the overlay, which exists only after showDialog() has taken the
    // dialog. The shared holder is filled in afterwards, and its QPointer turns null if the
    // overlay is destroyed.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new ProfilePhotoDialog(currentUrl, [overlay](std::optional<QString> value) {
        // Cancel becomes an invalid QVariant, whereas Clear becomes a valid one that holds an
        // empty string. An answer after the overlay has closed is ignored.
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(value ? QVariant(*value) : QVariant());
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // With context as the receiver, the connection ends when that widget is destroyed, and
    // onClosed is then not called.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onClosed = std::move(onClosed)](const QVariant& result, bool dismissed) {
                         if (!onClosed)
                             return;
                         // Must test isValid() and not emptiness, or clearing the photo would look
                         // like cancelling. Dismissing the overlay counts as cancelling.
                         if (dismissed || !result.isValid())
                             onClosed(std::nullopt);
                         else
                             onClosed(result.toString());
                     });
}

} // namespace korvella
