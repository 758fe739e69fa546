/*
 * Turns presses of the bar's two buttons into request events, so the bar needs no pointer to the
 * frame that answers them. send() delivers synchronously, one ancestor after another, and the
 * button ignores whether anyone accepted. Colours are taken again whenever the theme, the parent
 * or the visibility changes.
 */
#include "shared/components/frames/compact_top_bar.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace korvella {

namespace {

constexpr char32_t searchGlyph = 0xE567;
constexpr char32_t menuGlyph = 0xE3DC;

} // namespace

TopBarRequestEvent::TopBarRequestEvent(Request request)
    : QEvent(type())
    , m_request(request) {
    // A QEvent starts out accepted; without this, send() would stop at the first ancestor even if
    // it did not handle the request.
    ignore();
}

QEvent::Type TopBarRequestEvent::type() {
    // Registered once, on first use; receivers compare against this number, so it must stay the
    // same for the whole run.
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}

bool TopBarRequestEvent::send(QWidget* from, Request request) {
    // The search starts at the parent, so the sender never gets its own request, and a null sender
    // yields false.
    for (QWidget* at = from ? from->parentWidget() : nullptr; at; at = at->parentWidget()) {
        // A fresh event for each ancestor, so the accepted flag tells about that ancestor alone.
        TopBarRequestEvent event(request);
        QCoreApplication::sendEvent(at, &event);
        if (event.isAccepted())
            return true;
    }
    return false;
}

TopBarButton::TopBarButton(char32_t icon, const QString& label, const QColor& color, std::function<void()> onPressed,
                           QWidget* parent)
    : IconButton(icon, 22, QSize(40, 40), label, std::move(onPressed), parent) {
    setColor(color);
}

CompactTopBar::CompactTopBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("compactTopBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(0);
    row->addStretch(1);
    // The invalid colour is a placeholder until applyColors() runs at the end of the constructor.
    m_search = new TopBarButton(
        searchGlyph, QStringLiteral("Search"), QColor(),
        [this] { TopBarRequestEvent::send(this, TopBarRequestEvent::Request::search); }, this);
    m_search->setObjectName(QStringLiteral("topBarSearch"));
    // The drawer belongs to the compact frame; without one around the bar the button does nothing.
    m_menu = new TopBarButton(
        menuGlyph, QStringLiteral("Menu"), QColor(),
        [this] { TopBarRequestEvent::send(this, TopBarRequestEvent::Request::menu); }, this);
    m_menu->setObjectName(QStringLiteral("topBarMenu"));
    row->addWidget(m_search);
    row->addSpacing(4);
    row->addWidget(m_menu);
    // Both buttons must exist by now, as applyColors() uses them unchecked.
    applyColors();
}

bool CompactTopBar::event(QEvent* event) {
    // The colours follow the theme of the window the bar ends up in.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyColors();
    return QWidget::event(event);
}

void CompactTopBar::applyColors() {
    const AppColors& colors = AppColors::of(this);
    m_search->setColor(colors.textSecondary);
    m_menu->setColor(colors.textPrimary);
}

} // namespace korvella
