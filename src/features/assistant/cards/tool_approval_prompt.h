#pragma once

#include "data/models/chat.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class LoadingSpinner;

// The question asked before a tool runs: "Allow "Creating Task"?", what it is about to do, and four answers.
// It keeps no state of its own: while the approval is `responded`, a ring shows and every answer is disabled.
class ToolApprovalPrompt : public QWidget {
    Q_OBJECT
public:
    // The approval flag and the remembered decision ("always_allow", "always_deny", or none).
    using AnswerAction = std::function<void(bool approved, std::optional<QString> remember)>;

    ToolApprovalPrompt(const PendingToolApproval& approval, AnswerAction answer, QWidget* parent = nullptr);
    ~ToolApprovalPrompt() override;

    // A newer state of the approval (answered, or put back unanswered).
    void setApproval(const PendingToolApproval& approval);
    const PendingToolApproval& approval() const { return *m_approval; }

    QString questionText() const;
    // The argument summary, empty when there is none.
    QString summaryText() const;
    QWidget* allowButton() const { return m_buttons[0]; }
    QWidget* alwaysAllowButton() const { return m_buttons[1]; }
    QWidget* denyButton() const { return m_buttons[2]; }
    QWidget* alwaysDenyButton() const { return m_buttons[3]; }
    bool showsProgress() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    std::unique_ptr<PendingToolApproval> m_approval;
    AnswerAction m_answer;
    QWidget* m_question = nullptr;
    QWidget* m_summary = nullptr;
    LoadingSpinner* m_ring = nullptr;
    QWidget* m_buttons[4] = {};
};

} // namespace korvella
