/*
 * Ties one screen to its find state, which lives in the provider container under the screen's key.
 * Shortcuts and bar callbacks change the provider, and the watch brings the new state to onState,
 * which updates the bar, collects the items, rebuilds the marks and may ask for a reveal. The
 * match count flows the other way: it is known only after collecting, so it is written back to the
 * provider a frame later.
 */
#include "shared/components/find/in_screen_find_host.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>

namespace korvella {

InScreenFindHost::InScreenFindHost(ProviderContainer& container, QWidget* screen, QString screenKey, Collect collect)
    : QObject(screen)
    , m_container(container)
    , m_screen(screen)
    , m_key(std::move(screenKey))
    , m_collect(std::move(collect))
    , m_text(new TextController({}, this))
    , m_focus(new FocusNode(this)) {
    m_bar = new InScreenFindBar(m_text, m_focus,
                                InScreenFindBar::Callbacks{
                                    .onQueryChanged = [this](const QString& text) { notifier().setQuery(text); },
                                    .onNext = [this] { notifier().next(); },
                                    .onPrevious = [this] { notifier().previous(); },
                                    .onClose = [this] { close(); },
                                },
                                screen);
    m_bar->hide();
    // Bound to the screen and what is inside it, so another screen's find never answers.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F)}) {
        // Two shortcuts, because on macOS Qt::CTRL stands for the Command key and Qt::META for
        // Control.
        auto* shortcut = new QShortcut(keys, screen);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { open(); });
    }
    m_watch =
        watch(container, inScreenFindProvider(m_key), this, [this](const InScreenFindState& state) { onState(state); });
}

InScreenFindHost::~InScreenFindHost() {
    // Ended first, so no state change can reach onState while the bar is being deleted.
    m_watch.close();
    // The bar calls back into this object; it goes with it.
    delete m_bar.data();
}

InScreenFindNotifier& InScreenFindHost::notifier() const {
    return m_container.read(inScreenFindProvider(m_key).notifier());
}

void InScreenFindHost::open() {
    notifier().open();
    afterFrame(this, [this] {
        if (!m_screen || !m_screen->isVisible() || !m_bar)
            return;
        // Find may have been closed again since the request, so the provider is asked afresh
        // before the field takes the focus.
        if (!m_container.read(inScreenFindProvider(m_key)).isOpen)
            return;
        m_bar->show();
        m_focus->requestFocus(Qt::ShortcutFocusReason);
    });
}

void InScreenFindHost::close() {
    m_text->clear();
    if (m_bar) {
        // This has to come before hide(): Qt moves the focus of a widget being hidden along the
        // tab chain, not back to the screen.
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == m_bar || m_bar->isAncestorOf(focused))) {
            // The focus goes back to the screen, which takes the keys again.
            if (m_screen && m_screen->focusPolicy() != Qt::NoFocus)
                m_screen->setFocus(Qt::OtherFocusReason);
            else
                focused->clearFocus();
        }
        m_bar->hide();
    }
    notifier().close();
}

void InScreenFindHost::refresh() {
    recollect();
}

void InScreenFindHost::onState(const InScreenFindState& state) {
    const InScreenFindState previous = m_state;
    m_state = state;
    if (m_bar) {
        m_bar->setVisible(state.isOpen);
        m_bar->setMatches(state.matchCount, state.currentMatchIndex);
    }
    // Closed from elsewhere: the field forgets its text too.
    if (!state.isOpen && !m_text->text().isEmpty())
        m_text->clear();
    // Collecting comes before the reveal, which looks the current match up in the fresh m_items.
    recollect();
    maybeReveal(previous);
}

void InScreenFindHost::recollect() {
    m_items = m_state.isOpen && m_collect ? m_collect(m_state.query) : FindItems{};
    FindMarks marks(m_state, m_items);
    // With 3 in the state and 5 ids collected, an update to 5 is scheduled; once both agree,
    // nothing more is sent.
    if (m_state.isOpen && m_state.matchCount != int(m_items.matchIds.size()))
        scheduleCountUpdate();
    // The screen binds its rows again on the signal, so equal marks stay silent.
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    emit marksChanged();
}

void InScreenFindHost::scheduleCountUpdate() {
    if (m_countUpdatePending)
        return;
    // Several collections within a frame share one update, which reads m_items when it runs and so
    // sends the latest count.
    m_countUpdatePending = true;
    afterFrame(this, [this] {
        // Cleared before the early return, or a hidden screen would block later updates.
        m_countUpdatePending = false;
        if (!m_screen || !m_screen->isVisible() || !m_state.isOpen)
            return;
        notifier().updateMatches(int(m_items.matchIds.size()));
    });
}

void InScreenFindHost::maybeReveal(const InScreenFindState& previous) {
    if (!m_state.isOpen || m_state.query.trimmed().isEmpty())
        return;
    // A change of the count alone must not scroll the screen; only a new query or a new current
    // index does.
    if (m_state.query == previous.query && m_state.currentMatchIndex == previous.currentMatchIndex)
        return;
    const std::optional<QString> target = currentFindMatch(m_items.matchIds, m_state.currentMatchIndex);
    if (!target)
        return;
    // The index is −1 if the matching id is not among the item ids.
    const int index = int(m_items.itemIds.indexOf(*target));
    // Id and index are captured by value, since m_items may be replaced before the frame ends.
    afterFrame(this, [this, id = *target, index] {
        if (m_screen && m_screen->isVisible() && m_reveal)
            m_reveal(id, index);
    });
}

} // namespace korvella
