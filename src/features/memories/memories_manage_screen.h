#pragma once

#include "data/models/memory.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace korvella {

class DialogTextButton;
class PressableControl;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;

// "Note", "Task" and "Goal" for their entity types; any other type as sent.
QString hiddenItemKindLabel(const QString& entityType);
// A hidden item's title, or "No longer available" when it has none or only white space.
QString hiddenItemTitle(const SuppressedItem& item);

// One row of the hidden memories: a bordered panel with an icon, a title over a subtitle and "Restore" at the end.
class HiddenItemRow final : public QWidget {
    Q_OBJECT
public:
    HiddenItemRow(char32_t icon, bool mirrored, QString title, QString subtitle, std::function<void()> onRestore,
                  QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    char32_t icon() const { return m_icon; }
    DialogTextButton* restoreButton() const { return m_restore; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    char32_t m_icon;
    bool m_mirrored;
    QString m_title;
    QString m_subtitle;
    DialogTextButton* m_restore;
};

// "/memories/manage": the dates hidden in every year and the memories kept out of Looking Back, each with
// "Restore". The lists live here, loaded afresh each time the screen opens, on a pull and on "Retry"; a restore
// takes the row away at once and puts it back at the end of its section when the server refuses.
class MemoriesManageScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    enum class BodyState { loading, error, data };

    MemoriesManageScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~MemoriesManageScreen() override;

    BodyState bodyState() const { return m_bodyState; }
    const QList<HiddenDate>& hiddenDates() const { return m_dates; }
    const QList<SuppressedItem>& hiddenItems() const { return m_items; }
    // The rows shown, dates first, in their order.
    QList<HiddenItemRow*> rows() const;
    QWidget* body() const;
    QScrollArea* list() const { return m_scroll; }

    // Loads both lists again (the pull and "Retry" do the same).
    void load();
    // By value: the record may be one of the listed ones, which the restore takes out.
    void restoreDate(HiddenDate date);
    void restoreItem(SuppressedItem item);

private:
    friend struct MemoriesManageSteps;
    void rebuild();
    void showLoaded(QList<HiddenDate> dates, QList<SuppressedItem> items);
    void showLoadFailed(std::exception_ptr error);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QStackedLayout* m_stack;
    QWidget* m_loadingView;
    QWidget* m_errorView = nullptr;
    QWidget* m_errorHolder;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    PullToRefresh* m_pull;
    QList<HiddenDate> m_dates;
    QList<SuppressedItem> m_items;
    bool m_loading = true;
    std::exception_ptr m_error;
    BodyState m_bodyState = BodyState::loading;
    int m_loadGeneration = 0;
};

} // namespace korvella
