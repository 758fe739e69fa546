#pragma once

#include "data/models/link.h"
#include "features/connections/connection_rows.h"
#include "features/connections/connection_view_parts.h"
#include "features/connections/link_presentation.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvella {

// What a row hands its owner when the user judges a relationship; the future ends once it has been handled.
using ConnectionFeedbackCallback = std::function<QCoro::Task<>(RelationshipVerdict)>;
using ConnectionRemoveCallback = std::function<QCoro::Task<>()>;

// A possible connection's second line: its explanation when the server gave one (even empty), else what the
// relationship means.
QString possibleConnectionExplanation(const LinkedEntity& suggestion);

// A backlink row's lines: the explanation (trimmed; the relationship's description when nothing is left) and the
// context (the trimmed snippet).
QString backlinkExplanationText(const Backlink& backlink);
QString backlinkContextText(const Backlink& backlink);
// What assistive technology reads for a backlink row.
QString backlinkAccessibleSummary(const Backlink& backlink);

// The accessibility labels of the collapsible groups: "Structure, <n> connections" and "Possibly related, <n>
// possible connections", each in the singular for exactly one.
QString structureHeaderLabel(int count);
QString possiblyRelatedHeaderLabel(int count);

// One entry of the feedback menu: its glyph, label and the verdict it sends.
struct FeedbackMenuChoice {
    char32_t glyph = 0;
    QString label;
    RelationshipVerdict verdict = RelationshipVerdict::confirmed;
    friend bool operator==(const FeedbackMenuChoice&, const FeedbackMenuChoice&) = default;
};
// A confirmed connection offers "Remove confirmation" and "Not related"; any other "Good connection" and "Not
// related".
QList<FeedbackMenuChoice> feedbackMenuChoices(bool confirmed);

// The small chip naming how two items are related: the relationship's icon and label on its colour at 12 %.
class RelationshipChip : public QWidget {
    Q_OBJECT
public:
    explicit RelationshipChip(RelationshipPresentation presentation, QWidget* parent = nullptr);
    const RelationshipPresentation& presentation() const { return m_presentation; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RelationshipPresentation m_presentation;
};

// The trigger and menu with which a system-found connection is confirmed, un-confirmed or rejected. While the
// chosen verdict is being handled the trigger is disabled; a failure is the owner's to report.
class ConnectionFeedbackMenu : public PressableControl {
    Q_OBJECT
public:
    ConnectionFeedbackMenu(bool confirmed, ConnectionFeedbackCallback onSelected, QWidget* parent = nullptr);

    bool isConfirmed() const { return m_confirmed; }
    bool isBusy() const { return m_busy; }
    QList<FeedbackMenuChoice> choices() const { return feedbackMenuChoices(m_confirmed); }
    // Opens the menu below the trigger (nothing while busy).
    void openMenu();
    // Acts as choosing `verdict` from the menu.
    void choose(RelationshipVerdict verdict);

    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return {44, 44}; }

protected:
    bool takesPresses() const override { return !m_busy; }
    void paintEvent(QPaintEvent* event) override;

private:
    void setBusy(bool busy);
    static QCoro::Task<> chooseRun(QPointer<ConnectionFeedbackMenu> self, ConnectionFeedbackCallback callback,
                                   RelationshipVerdict verdict);

    bool m_confirmed;
    bool m_busy = false;
    ConnectionFeedbackCallback m_onSelected;
};

// The "Connection actions" trigger of a link the user made: one entry, "Remove connection".
class ConnectionActionsMenu : public PressableControl {
    Q_OBJECT
public:
    explicit ConnectionActionsMenu(ConnectionRemoveCallback onRemove, QWidget* parent = nullptr);
    void openMenu();
    // Acts as choosing "Remove connection".
    void chooseRemove();
    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionRemoveCallback m_onRemove;
};

// One link of the item: a dot in the kind's colour, the title over the relationship chip and the subtitle, and
// a trailing control: the feedback menu when given a feedback callback, else the actions menu when given a remove
// callback, else a chevron. A tap anywhere else opens the link.
class LinkedItemRow : public PressableControl {
    Q_OBJECT
public:
    enum class Trailing { feedback, actions, chevron };

    LinkedItemRow(LinkedEntity link, std::function<void(const LinkedEntity&)> onOpen,
                  ConnectionRemoveCallback onRemove = {}, ConnectionFeedbackCallback onFeedback = {},
                  QWidget* parent = nullptr);

    const LinkedEntity& link() const { return m_link; }
    const QString& subtitle() const { return m_subtitle; }
    Trailing trailing() const;
    ConnectionFeedbackMenu* feedbackMenu() const { return m_feedback; }
    ConnectionActionsMenu* actionsMenu() const { return m_actions; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LinkedEntity m_link;
    QString m_subtitle;
    RelationshipChip* m_chip;
    ConnectionFeedbackMenu* m_feedback = nullptr;
    ConnectionActionsMenu* m_actions = nullptr;
};

// One item that links to this one: kind icon, title, series line, the relationship chip with the explanation,
// the context snippet, then the feedback menu (when given a callback) or a chevron.
class BacklinkRow : public QWidget {
    Q_OBJECT
public:
    BacklinkRow(Backlink backlink, std::function<void()> onOpen, ConnectionFeedbackCallback onFeedback = {},
                QWidget* parent = nullptr);

    const Backlink& backlink() const { return m_backlink; }
    ConnectionFeedbackMenu* feedbackMenu() const { return m_feedback; }
    // The tappable surface, keyed "backlink:<link id>".
    QWidget* surface() const { return m_surface; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Backlink m_backlink;
    QWidget* m_surface;
    ConnectionFeedbackMenu* m_feedback = nullptr;
};

} // namespace korvella
