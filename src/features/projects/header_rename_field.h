#pragma once

#include "shared/components/theme/app_colors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>

#include <functional>

namespace korvella {

// The inline name field of the section rows: borderless and bold, focused after the next frame. Enter, a press
// elsewhere in the window or the focus leaving commit; Escape gives up. Either way it hides and tells its row.
class HeaderRenameField : public QLineEdit {
public:
    explicit HeaderRenameField(QWidget* parent)
        : QLineEdit(parent) {
        setFrame(false);
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        hide();
    }
    ~HeaderRenameField() override { qApp->removeEventFilter(this); }

    // Called with true for Enter, a press outside or the focus leaving, with false for Escape.
    std::function<void(bool commit)> onFinish;

    void begin(const QString& text) {
        // Drawn on the row itself, in the theme in force now.
        const AppColors& colors = AppColors::of(this);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, colors.textPrimary);
        pal.setColor(QPalette::PlaceholderText, colors.textTertiary);
        pal.setColor(QPalette::Highlight, colors.accentSoft);
        pal.setColor(QPalette::HighlightedText, colors.textPrimary);
        setPalette(pal);
        setText(text);
        selectAll();
        show();
        m_active = true;
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (m_active)
                setFocus(Qt::OtherFocusReason);
        });
    }
    // Ends without telling anybody (the row took another item).
    void drop() {
        m_active = false;
        qApp->removeEventFilter(this);
        hide();
    }
    bool active() const { return m_active; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            finish(true);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // The focus moving on to a pop-up of the field itself (its context menu) is not a commit.
        if (event->reason() != Qt::PopupFocusReason && m_active && hasBeenFocused())
            finish(true);
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        m_focused = true;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_active && event->type() == QEvent::MouseButtonPress) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w != this && !isAncestorOf(w) && w->window() == window()) {
                // Commit after the press has reached its widget, so the press still does its own work.
                QTimer::singleShot(0, this, [this] {
                    if (m_active)
                        finish(true);
                });
            }
        }
        return QLineEdit::eventFilter(watched, event);
    }

private:
    bool hasBeenFocused() const { return m_focused; }
    void finish(bool commit) {
        if (!m_active)
            return;
        m_active = false;
        m_focused = false;
        qApp->removeEventFilter(this);
        hide();
        if (onFinish)
            onFinish(commit);
    }
    bool m_active = false;
    bool m_focused = false;
};

} // namespace korvella
