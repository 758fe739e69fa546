/*
 * Shows the application's version as a centred line that turns into a button once release notes
 * are found. The first show starts load(), which awaits the version and then the changelog, and
 * calls changed() after storing either. changed() brings height, cursor, focus and accessible name
 * into line with the two optionals, and painting reads the same two, so they must be set together
 * with a call to it.
 */
#include "features/settings/settings_version_footer.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "shared/components/release_notes/changelog.h"
#include "shared/components/release_notes/release_notes_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <stdexcept>

namespace korvella {

namespace {

// Awaits nothing; it is a coroutine to fit the signature in SettingsVersionSources. The version
// compiled in stands in when the application has set none.
QCoro::Task<QString> runningPackageVersion() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(KORVELLA_VERSION);
    co_return version;
}

QCoro::Task<QString> bundledChangelogAsset() {
    co_return bundledChangelogText();
}

// Shared by sizeHint and paintEvent, so the width reserved is measured in the font that is drawn.
QFont footerFont() {
    return TextStyle::make(12, 500).font();
}

} // namespace

SettingsVersionSources SettingsVersionSources::running() {
    return {&runningPackageVersion, &bundledChangelogAsset};
}

SettingsVersionFooter::SettingsVersionFooter(QWidget* parent)
    : SettingsVersionFooter(SettingsVersionSources::running(), parent) {}

SettingsVersionFooter::SettingsVersionFooter(SettingsVersionSources sources, QWidget* parent)
    : PressableControl({}, parent)
    , m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("settingsVersionFooter"));
    setOnPressed([this] { openChangelog(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Takes no height until changed() learns a version.
    setFixedHeight(0);
}

QString SettingsVersionFooter::text() const {
    return m_version ? QStringLiteral("Korvella ") + *m_version : QString();
}

QSize SettingsVersionFooter::sizeHint() const {
    if (!m_version)
        return {0, 0};
    // The 24 are the pill's padding of 20 and 2 free on either side: a text 90 wide asks for 114,
    // and the pill is 110 wide starting at 2.
    return {QFontMetrics(footerFont()).horizontalAdvance(text()) + 24, 32};
}

void SettingsVersionFooter::showEvent(QShowEvent* event) {
    PressableControl::showEvent(event);
    // Hiding and showing the footer again does not load again. Calling load() directly neither
    // checks nor sets this mark.
    if (m_started)
        return;
    m_started = true;
    detach(load(), QStringLiteral("[SettingsVersionFooter]"));
}

QCoro::Task<> SettingsVersionFooter::load() {
    // Turns null if the footer is destroyed during a wait, so after the first co_await members are
    // reached only through it.
    QPointer<SettingsVersionFooter> self = this;
    // Kept here: the footer may go while a read is under way.
    const SettingsVersionSources sources = m_sources;
    try {
        const QString version = co_await sources.version();
        // Thrown into the handler below, so an empty version is logged and left unset like a
        // failed read.
        if (version.isEmpty())
            throw std::runtime_error("no version in the package information");
        if (self) {
            self->m_version = version;
            self->changed();
        }
    } catch (const CancelledError&) {
        // Cancellation is passed on instead of logged, and ends the load before the changelog is
        // read.
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SettingsVersionFooter] Package info load failed: ") + errorText(error));
    }
    // The changelog is read even when the version could not be.
    try {
        const QString text = co_await sources.changelog();
        const QString notes = parseChangelog(text);
        // Empty notes leave m_changelog unset, and the line stays without a button's behaviour.
        if (self && !notes.isEmpty()) {
            self->m_changelog = notes;
            self->changed();
        }
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SettingsVersionFooter] Changelog load failed: ") + errorText(error));
    }
}

void SettingsVersionFooter::changed() {
    ++m_redraws;
    setFixedHeight(m_version ? 32 : 0);
    setCursor(m_changelog ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_changelog ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(text());
    updateGeometry();
    update();
}

void SettingsVersionFooter::openChangelog() {
    if (m_changelog)
        showWhatsNewSheet(this, *m_changelog, QStringLiteral("Changelog"));
}

void SettingsVersionFooter::paintEvent(QPaintEvent*) {
    if (!m_version)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QFont font = footerFont();
    const QString line = text();
    const int textWidth = QFontMetrics(font).horizontalAdvance(line);
    const QRectF pill((width() - textWidth - 20) / 2.0, 2, textWidth + 20, height() - 4);
    // The background is drawn only once there is a changelog to open; the pressed colour wins over
    // hover and keyboard focus.
    if (m_changelog && (pressed() || hovered() || keyboardFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(pressed() ? colors.border : colors.surfaceSunken);
        p.drawRoundedRect(pill, 8, 8);
    }
    p.setFont(font);
    // Inert: the disabled look, fainter than the faint text of the theme.
    p.setPen(m_changelog ? colors.textTertiary : withOpacity(colors.textFaint, 0.7));
    p.drawText(pill, Qt::AlignCenter, line);
}

} // namespace korvella
