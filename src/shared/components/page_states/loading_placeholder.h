#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// Shown while a page's data loads: the page title, if any, and pulsing skeleton rows.
class LoadingPlaceholder : public QWidget {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget*(int index)>;

    explicit LoadingPlaceholder(std::optional<QString> title = std::nullopt, ItemBuilder itemBuilder = {},
                                int itemCount = 5, QWidget* parent = nullptr);

    // The standard skeleton row: a task row's placeholder (TaskRowSkeleton).
    static QWidget* defaultSkeletonRow(int index);

    QWidget* titleWidget() const { return m_title; }
    QWidget* rowsWidget() const { return m_rows; }

private:
    QWidget* m_title = nullptr;
    QWidget* m_rows = nullptr;
};

} // namespace korvella
