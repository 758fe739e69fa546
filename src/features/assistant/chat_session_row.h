#pragma once

#include "data/models/chat.h"

#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;
class IconButton;

// One session of the assistant panel's history list: the whole row selects it, the trailing button deletes
// it at once. The title is "New Chat" until the server names the session; under it the date label of
// `updatedAt` (chatSessionDateLabel) against `now`.
class ChatSessionRow : public QWidget {
    Q_OBJECT
public:
    ChatSessionRow(ChatSession session, bool selected, DateTime now, std::function<void(const QString&)> onSelect,
                   std::function<void(const QString&)> onDelete, QWidget* parent = nullptr);

    void setSession(const ChatSession& session, bool selected, const DateTime& now);
    const ChatSession& session() const { return m_session; }
    bool isSelected() const { return m_selected; }
    QString titleText() const;
    QString dateText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF textBox() const;

    ChatSession m_session;
    bool m_selected;
    DateTime m_now;
    bool m_hovered = false;
    std::function<void(const QString&)> m_onSelect;
    std::function<void(const QString&)> m_onDelete;
    IconButton* m_delete;
    AnimationController* m_highlight;
};

} // namespace korvella
