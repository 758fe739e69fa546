#pragma once

#include "features/editor/engine/editor_links.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvella {

class DialogTextButton;
class Overlay;

// The dialog "Add Link" (no current target) or "Edit Link": one address field, and Remove (editing only),
// Cancel and Apply. It answers through `finish`: Apply or Enter the field's text as typed, Remove "", Cancel none.
class LinkDialog : public QWidget {
    Q_OBJECT
public:
    LinkDialog(std::optional<QString> currentTarget, std::function<void(LinkDialogResult)> finish,
               QWidget* parent = nullptr);

    QString title() const;
    QLineEdit* field() const { return m_field; }
    // Remove is there only when editing.
    DialogTextButton* removeButton() const { return m_remove; }
    DialogTextButton* cancelButton() const { return m_cancel; }
    DialogTextButton* applyButton() const { return m_apply; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void answer(LinkDialogResult result);

    bool m_editing;
    std::function<void(LinkDialogResult)> m_finish;
    QLineEdit* m_field;
    DialogTextButton* m_remove = nullptr;
    DialogTextButton* m_cancel;
    DialogTextButton* m_apply;
};

// Shows the link dialog over `context`'s window; `onClosed` gets its answer (none when dismissed with Escape or a
// press outside) once, and only while `context` lives. The field has the focus.
Overlay* showLinkDialog(QWidget* context, std::optional<QString> currentTarget,
                        std::function<void(LinkDialogResult)> onClosed);

} // namespace korvella
