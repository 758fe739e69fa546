/*
 * Builds plain widgets for the tool calls of a chat: a status line per call with an optional Retry
 * button, and an Allow/Deny question for a pending approval. Both take a snapshot of the state
 * passed in and do not watch it, so a later change shows only in a newly built widget. Clicks go
 * back through the caller's callbacks.
 */
#include "features/assistant/panel/chat_card_slots.h"

#include "features/assistant/panel/assistant_panel_parts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvella {

// SLOT: the tool-call cards are their own views; until they are in, a plain line per call stands in their place.
QWidget* makeChatStepsSummary(const QList<ToolCallState>& calls, ChatToolRetry retry, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chatStepsSlot"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const ToolCallState& call : calls) {
        const bool failed = toolCallIsFailure(call);
        // Completeness is tested before failure, so an unfinished call reads "running"; a finished
        // call named "search" that did not fail reads "search · done".
        const QString state = !call.isComplete() ? QStringLiteral("running") : failed ? QStringLiteral("failed")
                                                                                      : QStringLiteral("done");
        auto* line = new ChatText(call.name() + QStringLiteral(" \u00b7 ") + state, TextStyle::make(12, 500),
                                  [](const AppColors& c) { return c.textSecondary; }, box);
        column->addWidget(line);
        if (failed && retry) {
            auto* again = new QPushButton(QStringLiteral("Retry"), box);
            // The click comes after this function has returned, so the lambda holds its own copies
            // of the callback and the call. With box as context, the connection ends when box is
            // destroyed.
            QObject::connect(again, &QPushButton::clicked, box, [retry, call] { retry(call); });
            column->addWidget(again, 0, Qt::AlignLeft);
        }
    }
    return box;
}

// SLOT: the approval prompt is its own view; until it is in, two plain buttons answer.
QWidget* makeChatApprovalPrompt(const PendingToolApproval& approval,
                                std::function<void(bool approved, std::optional<bool> remember)> answer,
                                QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chatApprovalSlot"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new ChatText(QStringLiteral("Allow ") + approval.name() + QStringLiteral("?"),
                                TextStyle::make(13, 600), [](const AppColors& c) { return c.textPrimary; }, box),
                   1);
    auto* allow = new QPushButton(QStringLiteral("Allow"), box);
    auto* deny = new QPushButton(QStringLiteral("Deny"), box);
    allow->setEnabled(!approval.responded());
    deny->setEnabled(!approval.responded());
    // This prompt has no control for remembering the choice, so both buttons pass nullopt rather
    // than a yes or no.
    QObject::connect(allow, &QPushButton::clicked, box, [answer] { answer(true, std::nullopt); });
    QObject::connect(deny, &QPushButton::clicked, box, [answer] { answer(false, std::nullopt); });
    row->addWidget(allow);
    row->addWidget(deny);
    return box;
}

} // namespace korvella
