#pragma once

#include "features/quick_add/quick_add_modal_state.h"
#include "features/tasks/task_property_chips.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace korvella {

class AnimationController;

// One of the Task and Note tabs: icon and label, coral with a short bar under them while selected.
class QuickAddTypeTab : public PressableControl {
    Q_OBJECT
public:
    QuickAddTypeTab(char32_t icon, QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_label;
    bool m_selected = false;
    AnimationController* m_bar;
};

// One pill of the parse preview: icon, label and a close mark that dismisses its kind.
class QuickAddPillView : public QWidget {
    Q_OBJECT
public:
    QuickAddPillView(const QuickAddPill& pill, std::function<void()> onDismiss, QWidget* parent = nullptr);
    const QuickAddPill& pill() const { return m_pill; }
    QRectF closeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QuickAddPill m_pill;
    std::function<void()> m_onDismiss;
};

// The row of pills under the title: what the parser found and the user has not dismissed.
class QuickAddParsePreview : public QWidget {
    Q_OBJECT
public:
    explicit QuickAddParsePreview(std::function<void(NaturalLanguageTokenType)> onDismiss, QWidget* parent = nullptr);
    void setPills(const QList<QuickAddPill>& pills);
    const QList<QuickAddPill>& pills() const { return m_pills; }
    QList<QuickAddPillView*> pillViews() const { return m_views; }

private:
    std::function<void(NaturalLanguageTokenType)> m_onDismiss;
    QList<QuickAddPill> m_pills;
    QList<QuickAddPillView*> m_views;
    QHBoxLayout* m_row;
};

// "Add task" / "Add note": coral with white text while enabled, a white ring while submitting.
class QuickAddSubmitButton : public PressableControl {
    Q_OBJECT
public:
    QuickAddSubmitButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void setLabel(QString label);
    void setSubmitting(bool submitting);
    const QString& label() const { return m_label; }
    bool submitting() const { return m_submitting; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_submitting = false;
    AnimationController* m_spin;
};

} // namespace korvella
