#pragma once

#include "app/app_theme.h"

#include <QHash>
#include <QObject>

class QWidget;

namespace korvella {

// Gives the stock widgets under a themed root the theme's look as each is first polished, instead of a style sheet
// on the root, which would run every widget under it through the style-sheet engine (its polish, its painting)
// although only a few stock widgets take a rule: a label gets the text colour and family, a scroll area and its
// content lose their frame and fill, and only fields, push buttons and scroll bars get a style sheet, each its own.
// A widget reparented under a root after its polish gets the look then; a theme installed again restyles the root.
class StockWidgetStyler final : public QObject {
public:
    // The application's one styler (made on first use, a child of the application).
    static StockWidgetStyler& instance();

    // `root` and every widget under it take `theme`, those already polished at once.
    void install(QWidget* root, const AppTheme& theme);
    // Widgets polished under `root` from now on take the theme of a root above it, if any.
    void uninstall(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StockWidgetStyler(QObject* parent);
    const AppTheme* themeFor(const QWidget* widget) const;
    void styleTree(QWidget* top);
    void style(QWidget* widget, const AppTheme& theme);

    QHash<const QObject*, AppTheme> m_roots;
};

} // namespace korvella
