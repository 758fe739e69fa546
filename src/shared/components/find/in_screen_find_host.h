#pragma once

#include "core/state/subscription.h"
#include "shared/components/find/find_matches.h"
#include "shared/components/find/in_screen_find.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class FocusNode;
class InScreenFindBar;
class ProviderContainer;
class TextController;

// A screen's side of in-screen find: Control+F and Meta+F open it, the bar shows while it is open, the screen's
// rows are counted and marked for the query, and the current match is handed to the screen to bring into view.
// The screen gives its collect operation (query → every item id and the matching ids, in display order), puts
// `bar()` where the bar goes, reads `marks()` when it binds rows, and calls `refresh()` when its rows change.
// Made as a child of the screen; the screen's find state lives as long as it does.
class InScreenFindHost : public QObject {
    Q_OBJECT
public:
    using Collect = std::function<FindItems(const QString& query)>;
    // The current match's id and its place among every item id; the screen scrolls it into view.
    using Reveal = std::function<void(const QString& id, int index)>;

    InScreenFindHost(ProviderContainer& container, QWidget* screen, QString screenKey, Collect collect);
    ~InScreenFindHost() override;

    const QString& screenKey() const { return m_key; }
    InScreenFindBar* bar() const { return m_bar; }
    TextController* textController() const { return m_text; }
    FocusNode* focusNode() const { return m_focus; }
    const InScreenFindState& state() const { return m_state; }
    // What the rows read: the query to highlight and each id's mark (nothing while closed).
    const FindMarks& marks() const { return m_marks; }
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    // The keys' and the bar's actions.
    void open();
    // Clears the field, takes its focus back to the screen and closes.
    void close();
    // The screen's rows changed: count and mark them again.
    void refresh();

signals:
    // The marks or the query changed; the screen binds its rows again.
    void marksChanged();

private:
    void onState(const InScreenFindState& state);
    void recollect();
    void scheduleCountUpdate();
    void maybeReveal(const InScreenFindState& previous);
    InScreenFindNotifier& notifier() const;

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;
    QString m_key;
    Collect m_collect;
    Reveal m_reveal;
    TextController* m_text;
    FocusNode* m_focus;
    QPointer<InScreenFindBar> m_bar;
    InScreenFindState m_state;
    FindItems m_items;
    FindMarks m_marks;
    bool m_countUpdatePending = false;
    bool m_closing = false;
    Subscription m_watch; // last: ends before the rest goes
};

} // namespace korvella
