#pragma once

#include "data/models/chat.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// Where the message list takes the cards of tool calls from: the steps summary of a reply's calls (with a retry
// for a failed call when `retry` is given) and the prompt of the approval the stream waits for.
using ChatToolRetry = std::function<void(const ToolCallState& call)>;
QWidget* makeChatStepsSummary(const QList<ToolCallState>& calls, ChatToolRetry retry, QWidget* parent);
QWidget* makeChatApprovalPrompt(const PendingToolApproval& approval,
                                std::function<void(bool approved, std::optional<bool> remember)> answer,
                                QWidget* parent);

} // namespace korvella
