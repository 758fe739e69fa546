#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class EmptyState;
class ErrorStateView;
class IconButton;
class LoadingSpinner;
class RouteNavigator;

// "1 item", otherwise the count followed by " items".
QString archivedItemCountText(int count);

// One archived item: a round mark (or a leading view), the name (and a second line when given), "Unarchive" and a red
// "Delete". Unarchive awaits `restore` and then shows "Restored <name>"; Delete asks first (the given title and
// message, "Cancel" and a red "Delete") and awaits `remove` only after "Delete". Failures become error toasts while the
// page (or, outside one, the row) is still shown.
class ArchivedItemRow : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        std::optional<QColor> markColor; // none: a neutral colour of the theme
        // Drawn at the leading edge instead of the mark (an avatar); the row takes it.
        QWidget* leading = nullptr;
        QString name;
        std::optional<QString> secondLine;
        QString confirmTitle;
        QString confirmMessage;
    };
    ArchivedItemRow(Spec spec, std::function<QCoro::Task<>()> restore, std::function<QCoro::Task<>()> remove,
                    QWidget* parent = nullptr);

    const Spec& spec() const { return m_spec; }
    IconButton* unarchiveButton() const { return m_unarchive; }
    IconButton* deleteButton() const { return m_delete; }
    void unarchive();
    void askDelete();
    // Where the actions' toasts are shown from: the page around the row (which outlives it), else the row.
    QWidget* actionContext();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Spec m_spec;
    std::function<QCoro::Task<>()> m_restore;
    std::function<QCoro::Task<>()> m_remove;
    IconButton* m_unarchive;
    IconButton* m_delete;
};

// An archive page: a back button, the title with the item count under it, then the rows, or the archive icon over
// the empty text when there are none. Loading and a failed load show in place of the rows.
class ArchivedItemsView : public QWidget {
    Q_OBJECT
public:
    ArchivedItemsView(QString title, QString emptyText, RouteNavigator* navigator, QWidget* parent = nullptr);

    // The view takes the rows; the previous ones are deleted later (a press may still run in one).
    void setRows(const QList<QWidget*>& rows);
    void showLoading();
    void showError(const std::exception_ptr& error, std::function<void()> retry);

    const QString& title() const { return m_title; }
    QString countText() const;
    const QList<QPointer<QWidget>>& rows() const { return m_rows; }
    bool showsEmpty() const;
    bool showsLoading() const;
    bool showsError() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showOnly(QWidget* shown);

    QString m_title;
    QString m_emptyText;
    std::optional<int> m_count;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listColumn;
    EmptyState* m_empty;
    LoadingSpinner* m_spinner;
    ErrorStateView* m_error = nullptr;
    QList<QPointer<QWidget>> m_rows;
};

} // namespace korvella
