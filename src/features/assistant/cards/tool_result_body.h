#pragma once

#include "core/json/json_fwd.h"
#include "features/assistant/cards/tool_call_texts.h"
#include "features/assistant/entity_previews.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

// Whether a finished call's result has items to show: the type's list holds something, or its single item
// (the weather's current temperature) is there.
bool hasToolResultBody(const Json& result);

// "and 3 more tasks" under a list cut at its first five cards.
class MoreItemsFooter : public QWidget {
    Q_OBJECT
public:
    MoreItemsFooter(int hiddenCount, const QString& noun, QWidget* parent = nullptr);
    static QString textFor(int hiddenCount, const QString& noun);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// What the memory card of a "memory_saved" result shows.
struct MemoryCardContent {
    QString category;
    QString subject;
    QString content;
    friend bool operator==(const MemoryCardContent&, const MemoryCardContent&) = default;
};
MemoryCardContent memoryCardContent(const Json& memory);

// The saved memory in a green box: icon, category badge, subject and up to two lines of content.
class MemoryResultCard : public QWidget {
    Q_OBJECT
public:
    explicit MemoryResultCard(MemoryCardContent content, QWidget* parent = nullptr);
    const MemoryCardContent& content() const { return m_content; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MemoryCardContent m_content;
};

// What the weather card of a "weather" result shows.
struct WeatherDayContent {
    QString weekday; // "Mon"; empty when the date is missing or not a date
    ToolWeatherCondition condition;
    QString maxTemperature; // "18°", or "—"
    friend bool operator==(const WeatherDayContent&, const WeatherDayContent&) = default;
};
struct WeatherCardContent {
    QString title;
    ToolWeatherCondition condition;
    QString temperature; // "22°C"
    QList<WeatherDayContent> days;
    friend bool operator==(const WeatherCardContent&, const WeatherCardContent&) = default;
};
WeatherCardContent weatherCardContent(const Json& result);

// The forecast: condition badge, place and condition, the temperature, and a row of up to six days.
class WeatherResultCard : public QWidget {
    Q_OBJECT
public:
    explicit WeatherResultCard(WeatherCardContent content, QWidget* parent = nullptr);
    const WeatherCardContent& content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WeatherCardContent m_content;
};

// The body of a finished call's result by its type: up to five item cards with a footer for the rest, one
// item card, the memory card or the weather card; nothing for a result without items.
class ToolResultBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListCards = 5;
    ToolResultBody(PreviewContext context, const Json& result, QWidget* parent = nullptr);
    // The cards shown, in order (item cards, the memory or the weather card).
    const QList<QWidget*>& cards() const { return m_cards; }
    MoreItemsFooter* footer() const { return m_footer; }
    bool isEmpty() const { return m_cards.isEmpty(); }

private:
    QList<QWidget*> m_cards;
    MoreItemsFooter* m_footer = nullptr;
};

} // namespace korvella
