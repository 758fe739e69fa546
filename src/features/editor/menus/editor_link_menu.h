#pragma once

#include "features/editor/engine/editor_links.h"
#include "shared/components/search/pressable_control.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvella {

class AnimationController;
class EditorState;
class Overlay;

// One button of the link menu: its icon on a pressable square with a tooltip holding its label.
class LinkMenuButton : public PressableControl {
    Q_OBJECT
public:
    LinkMenuButton(char32_t icon, QString label, std::function<void()> onPressed, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
};

// The small floating panel a tapped link opens: the link's icon and target (two lines at most), then "Open link"
// and, unless read-only, "Edit link" and "Remove link". At most 360 wide.
class EditorLinkMenu : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> edit;
        std::function<void()> remove;
    };

    EditorLinkMenu(QString target, bool readOnly, Actions actions, QWidget* parent = nullptr);

    const QString& target() const { return m_target; }
    // The target as drawn at the menu's width: two lines at most, the last elided.
    QStringList shownTargetLines() const;
    QList<LinkMenuButton*> buttons() const { return m_buttons; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal targetWidth(int menuWidth) const;
    void placeButtons();

    QString m_target;
    QList<LinkMenuButton*> m_buttons;
    AnimationController* m_entrance;
};

// One editor view's link menu: at most one open at a time, at the pointer that tapped the link, over a layer that
// closes it on a press outside. Its actions: open the target through the launcher (only http, https, mailto and
// tel ever leave the app), edit it in the link dialog, or remove the link from its characters.
class EditorLinkMenuHost : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false;
        // The platform's opener for a target that passed the check.
        LinkLauncher launcher;
    };

    // `state` outlives the host; `view` is the editor view.
    EditorLinkMenuHost(EditorState& state, QWidget* view, Options options);
    ~EditorLinkMenuHost() override;

    // A tap released on link text: the run's block and a character offset inside the run, the pointer in window
    // coordinates and the run's target.
    void open(const BlockPath& path, int runOffset, QPoint windowPosition, const QString& target);
    void close();

    bool isOpen() const;
    EditorLinkMenu* menu() const { return m_menu; }
    const LinkRange& range() const { return m_range; }

    // The menu's actions; each closes the menu first.
    void openLink();
    void editLink();
    void removeLink();

private:
    EditorState& m_state;
    QPointer<QWidget> m_view;
    Options m_options;
    LinkRange m_range;
    QString m_target;
    QPointer<Overlay> m_overlay;
    QPointer<EditorLinkMenu> m_menu;
};

// The formatting toolbar's "Add link": with a range selected, the link dialog opens on the first target of the
// touched blocks (as an edit when there is one) and its answer applies to that range; the editor holds its
// selection while the dialog is open. A caret does nothing.
void runToolbarLinkAction(EditorState& state, QWidget* view);

} // namespace korvella
