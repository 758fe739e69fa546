#pragma once

#include "data/models/chat.h"
#include "features/assistant/entity_previews.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class FoldBox;
class ToolCallCard;

// How many of the steps failed.
int countFailedToolCalls(const QList<ToolCallState>& steps);
// Failed when any step failed, else running when any runs, else success.
ToolCallStatus stepsGroupStatus(const QList<ToolCallState>& steps);
// "3 steps · 1 failed", "2 steps failed", "Worked through 4 steps", "Creating Task… (step 3)".
QString stepsLabel(const QList<ToolCallState>& steps);

// The tool calls of one reply: a single call's card alone, or a header with how the work went over the cards,
// which fold open on a tap. It opens by itself when a step has failed, until the user has tapped it.
class AgentStepsSummary : public QWidget {
    Q_OBJECT
public:
    // Given one call, the retry action for its card, or none.
    using RetryProvider = std::function<std::function<void()>(const ToolCallState&)>;

    AgentStepsSummary(PreviewContext context, const QList<ToolCallState>& steps, RetryProvider retry = {},
                      QWidget* parent = nullptr);
    ~AgentStepsSummary() override;

    // Newer steps of the same reply (a step added or changed).
    void setSteps(const QList<ToolCallState>& steps, RetryProvider retry = {});

    bool hasHeader() const { return m_header != nullptr; }
    bool expanded() const { return m_expanded; }
    bool userToggled() const { return m_userToggled; }
    // A tap on the header.
    void toggleByUser();
    QString labelText() const;
    QWidget* header() const;
    QList<ToolCallCard*> cards() const { return m_cards; }

private:
    class Header;
    void rebuild();

    PreviewContext m_context;
    QList<ToolCallState> m_steps;
    RetryProvider m_retry;
    bool m_expanded = false;
    bool m_userToggled = false;
    Header* m_header = nullptr;
    FoldBox* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    QList<ToolCallCard*> m_cards;
};

} // namespace korvella
