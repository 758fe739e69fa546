#pragma once

#include "features/connections/connection_row_views.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class FadeSlideIn;

// The structural links grouped by kind, in the order each kind first occurs; links keep their order inside a group.
struct StructureGroup {
    QString kind;
    QList<LinkedEntity> links;
    friend bool operator==(const StructureGroup&, const StructureGroup&) = default;
};
QList<StructureGroup> structureGroupsOf(const QList<LinkedEntity>& links);
// A group's heading: the kind's plural label and the group's size, upper case ("PEOPLE (3)").
QString structureGroupHeading(const StructureGroup& group);

// The collapsible "Structure" section of an item's structural links (the project or area it is filed in, …):
// nothing at all without links; a header with their count; when expanded, the groups by kind, each row ending
// in a chevron.
class StructureSection : public QWidget {
    Q_OBJECT
public:
    StructureSection(QList<LinkedEntity> links, std::function<void(const LinkedEntity&)> onOpen,
                     QWidget* parent = nullptr);

    bool isExpanded() const;
    // Opens or closes the body at once (a rebuilt section keeps the state of the one before it).
    void setExpandedNow(bool expanded);
    std::function<void(bool)> onToggled;
    ConnectionsGroupHeader* header() const { return m_header; }
    QList<LinkedItemRow*> rows() const { return m_rows; }
    QStringList groupHeadings() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QList<LinkedEntity> m_links;
    ConnectionsGroupHeader* m_header = nullptr;
    ConnectionsExpander* m_expander = nullptr;
    QList<LinkedItemRow*> m_rows;
    QList<QWidget*> m_headings;
};

// One possible connection: the kind tile, title, kind text, the relationship chip and the explanation, and the
// "Good connection to …" and "Mark … not related" buttons. A press sets the row busy for the rest of its life (its
// owner takes the suggestion out of the list); a tap anywhere else opens it. Large text stacks the layout.
class PossibleConnectionRow : public PressableControl {
    Q_OBJECT
public:
    PossibleConnectionRow(LinkedEntity suggestion, std::function<void()> onConfirm, std::function<void()> onReject,
                          std::function<void()> onOpen, QWidget* parent = nullptr);

    const LinkedEntity& suggestion() const { return m_suggestion; }
    bool isBusy() const { return m_busy; }
    bool isStacked() const { return m_stacked; }
    const QString& kindText() const { return m_kindText; }
    const QString& explanationText() const { return m_explanation; }
    ConnectionActionButton* confirmButton() const { return m_confirm; }
    ConnectionActionButton* rejectButton() const { return m_reject; }
    // The entrance's progress, 0 to 1 (1 at once under reduced motion).
    double entrance() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void press(bool confirming);
    QString displayId() const;
    int measureHeight(int width) const;

    LinkedEntity m_suggestion;
    std::function<void()> m_onConfirm;
    std::function<void()> m_onReject;
    bool m_busy = false;
    bool m_stacked;
    bool m_entered = false;
    QString m_kindText;
    QString m_explanation;
    RelationshipChip* m_chip;
    ConnectionActionButton* m_confirm;
    ConnectionActionButton* m_reject;
    AnimationController* m_entrance;
    mutable QHash<int, int> m_measured; // height by width
};

// The collapsible "Possibly related" section holding the owner's rows (collapsed when made).
class PossiblyRelatedSection : public QWidget {
    Q_OBJECT
public:
    PossiblyRelatedSection(int count, QList<QWidget*> children, QWidget* parent = nullptr);

    bool isExpanded() const;
    void setExpandedNow(bool expanded);
    std::function<void(bool)> onToggled;
    ConnectionsGroupHeader* header() const { return m_header; }
    // Keeps the expanded state across the owner's rebuilds of the rows.
    void setChildren(int count, QList<QWidget*> children);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    ConnectionsGroupHeader* m_header;
    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
    ConnectionsExpander* m_expander;
};

// The lines of the "Links to this item" block.
class IncomingLinksHeader : public ConnectionsCountHeader {
    Q_OBJECT
public:
    explicit IncomingLinksHeader(int count, QWidget* parent = nullptr)
        : ConnectionsCountHeader(QStringLiteral("Links to this item"), count, parent) {}
};

class IncomingLinksLoadingRow : public ConnectionsLoadingRow {
    Q_OBJECT
public:
    explicit IncomingLinksLoadingRow(QWidget* parent = nullptr)
        : ConnectionsLoadingRow(QStringLiteral("Loading incoming links\u2026"),
                                QStringLiteral("Loading links to this item"), parent) {}
};

class IncomingLinksErrorRow : public ConnectionsErrorRow {
    Q_OBJECT
public:
    explicit IncomingLinksErrorRow(std::function<void()> onRetry, QWidget* parent = nullptr)
        : ConnectionsErrorRow(QStringLiteral("Couldn't load incoming links."), std::move(onRetry), parent) {}
};

} // namespace korvella
