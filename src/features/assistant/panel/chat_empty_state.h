#pragma once

#include "features/assistant/panel/assistant_panel_parts.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class GreetingHeading;
class ProviderContainer;
class StaggeredEntrance;

// "Good morning" (hours 0-11), "Good afternoon" (12-16) or "Good evening" (17-23).
QString chatGreetingForHour(int hour);
QString chatIntroForHour(int hour);
QString chatHourSuggestion(int hour);
// The prompts of the screen the user is on, by the first of "today"/"tasks", "notes", "calendar", "people" its path
// contains; general ones otherwise.
QStringList chatLocationSuggestions(const QString& location);
// The part of the display name before its first blank; "there" when nobody is signed in or the name is empty.
QString chatFirstName(const std::optional<QString>& displayName);

struct ChatQuickAction {
    QString label;
    QString prompt;
    QColor color;
    char32_t glyph;
};
const QList<ChatQuickAction>& chatQuickActions();

// The chat area without messages: greeting, intro, four quick actions and the suggestions of the hour and the
// screen. A choice sends its prompt at once through `onSuggestion`; nothing goes into the composer.
class ChatEmptyState : public QWidget {
    Q_OBJECT
public:
    ChatEmptyState(ProviderContainer& container, QString location, std::function<void(const QString&)> onSuggestion,
                   QWidget* parent = nullptr);

    GreetingHeading* greeting() const { return m_greeting; }
    const QStringList& suggestions() const { return m_suggestions; }
    QList<QWidget*> quickActionTiles() const { return m_tiles; }
    QList<QWidget*> suggestionRows() const { return m_rows; }
    QList<StaggeredEntrance*> entrances() const { return m_entrances; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GreetingHeading* m_greeting = nullptr;
    QStringList m_suggestions;
    QList<QWidget*> m_tiles;
    QList<QWidget*> m_rows;
    QList<StaggeredEntrance*> m_entrances;
};

} // namespace korvella
