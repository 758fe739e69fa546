#pragma once

#include "core/async/timer.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/models/weather.h"
#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class AnimationController;
class FocusNode;
class Overlay;
class ProviderContainer;
class SearchField;
class TextController;

// The debounce of the place search; tests drive it by hand.
extern const Provider<TimerFactory*> weatherSearchTimersProvider;

// How long typing has to pause before the place search runs.
inline constexpr std::chrono::milliseconds kWeatherSearchDebounce{250};
// The text shown under the box when a search fails.
inline constexpr const char* kWeatherSearchFailedText = "Can't reach weather service";

// One place of the search results: the place icon and the name on at most two lines; the whole row chooses it.
class WeatherPlaceRow : public PressableControl {
    Q_OBJECT
public:
    WeatherPlaceRow(WeatherLocation place, std::function<void()> onChosen, QWidget* parent = nullptr);
    const WeatherLocation& place() const { return m_place; }
    void choose() { activate(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WeatherLocation m_place;
};

// The thin accent bar that runs while a search is on its way.
class WeatherSearchProgress : public QWidget {
    Q_OBJECT
public:
    explicit WeatherSearchProgress(QWidget* parent = nullptr);
    ~WeatherSearchProgress() override;
    QSize sizeHint() const override { return {120, 3}; }
    QSize minimumSizeHint() const override { return {0, 3}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<AnimationController> m_run;
};

// The place search: a box with the hint "Search city" (its border in the accent while focused), the progress bar
// while a search runs, the failure text, and the places found. A text of fewer than two characters once trimmed
// searches nothing and clears what was shown; a longer one searches after a pause in the typing. Only the answer
// of the latest search is shown: one that arrives after a later search began is dropped. Choosing a place saves
// it, clears the box and its results, and calls `onChosen`.
class WeatherLocationSearchField : public QWidget {
    Q_OBJECT
public:
    WeatherLocationSearchField(ProviderContainer& container, std::function<void(const WeatherLocation&)> onChosen,
                               QWidget* parent = nullptr);
    ~WeatherLocationSearchField() override;

    SearchField* searchBox() const { return m_box; }
    const QList<WeatherLocation>& results() const { return m_results; }
    QList<WeatherPlaceRow*> resultRows() const;
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_error; }
    bool searchPending() const { return m_debounce && m_debounce->isActive(); }

    // Types `text` into the box, as the keyboard does.
    void typeText(const QString& text);
    void choose(const WeatherLocation& place);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged(const QString& text);
    void startSearch(QString query);
    QCoro::Task<> search(QString query, quint64 sequence);
    void showState();
    void rebuildRows();

    ProviderContainer& m_container;
    std::function<void(const WeatherLocation&)> m_onChosen;
    TextController* m_text;
    FocusNode* m_focus;
    QWidget* m_frame;
    SearchField* m_box;
    WeatherSearchProgress* m_progress;
    QWidget* m_errorLabel;
    QWidget* m_resultsBox;
    QList<QPointer<WeatherPlaceRow>> m_rows;
    std::unique_ptr<Timer> m_debounce;
    QString m_pendingQuery;
    // Each search takes the next number; an answer whose number is not the latest is dropped.
    quint64 m_sequence = 0;
    QList<WeatherLocation> m_results;
    bool m_loading = false;
    std::optional<QString> m_error;
    Subscription m_searchUse;
};

// The dialog over the search field: the title, the saved place with "Clear location" when there is one, the
// search, and "Cancel". Choosing or clearing saves and closes it.
class WeatherLocationPicker : public QWidget {
    Q_OBJECT
public:
    WeatherLocationPicker(ProviderContainer& container, std::function<void()> onDone, QWidget* parent = nullptr);
    WeatherLocationSearchField* field() const { return m_field; }
    // Saves no place, as the "Clear location" button does; nothing when none is saved.
    void clearLocation();
    void setOnDone(std::function<void()> onDone) { m_onDone = std::move(onDone); }
    QSize sizeHint() const override;

private:
    ProviderContainer& m_container;
    std::function<void()> m_onDone;
    WeatherLocationSearchField* m_field;
};

// Opens the picker over `context`'s window.
Overlay* openWeatherLocationPicker(ProviderContainer& container, QWidget* context);

} // namespace korvella
