#pragma once

#include "core/state/subscription.h"
#include "data/models/entity_version.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;

// The badge of a version's change source: "ai" and "user" exactly, anything else is the system's.
struct ChangeSourceBadge {
    QString text;
    QColor color;
};
ChangeSourceBadge changeSourceBadge(const QString& changeSource, const QWidget* context);

// One version in the history: a timeline dot (the newest in the accent), its title or "Untitled", when and by what.
class VersionHistoryRow : public PressableControl {
    Q_OBJECT
public:
    VersionHistoryRow(EntityVersion version, bool isFirst, bool isLast, QString timeText, std::function<void()> onTap,
                      QWidget* parent = nullptr);

    const EntityVersion& version() const { return m_version; }
    bool isFirst() const { return m_isFirst; }
    bool isLast() const { return m_isLast; }
    // "Version 3: Plan, 5m ago, edited by user. Tap to preview."
    static QString accessibleLabelFor(const EntityVersion& version, const QString& timeText);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double titleWidth(int width) const;

    EntityVersion m_version;
    bool m_isFirst;
    bool m_isLast;
    QString m_timeText;
};

// The list of a record's earlier versions, from versionHistoryProvider while it is shown: loading, failed with
// "Try again", "No previous versions", or the rows, newest first as the server sends them.
class VersionHistorySheet : public QWidget {
    Q_OBJECT
public:
    VersionHistorySheet(ProviderContainer& container, VersionEntityType entityType, QString entityId,
                        std::function<void(const EntityVersion&)> onOpenVersion, QWidget* parent = nullptr);
    ~VersionHistorySheet() override;

    VersionEntityType entityType() const { return m_entityType; }
    const QString& entityId() const { return m_entityId; }
    QList<VersionHistoryRow*> rows() const;

private:
    void showState();

    ProviderContainer& m_container;
    VersionEntityType m_entityType;
    QString m_entityId;
    std::function<void(const EntityVersion&)> m_onOpenVersion;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_body;
    std::vector<Subscription> m_watches;
};

} // namespace korvella
