#pragma once

#include "data/models/chat.h"
#include "features/assistant/entity_previews.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class AnimationController;
class FoldBox;

// Why a call failed: its error, else the result's `error` (or "Operation failed") when the result says it
// failed; none for a call that did not fail.
std::optional<QString> failureText(const ToolCallState& call);

// The one-line summary of a finished call ("3 overdue tasks found", "Failed: …").
QString toolResultSummary(const ToolCallState& call);

// One tool call in the chat: status badge, the tool's title, its progress line or summary, the failure with an
// optional "Ask AI to retry", and the result body that a tap on the header opens. A call that finishes
// successfully arrives closed; once the user has toggled, the card never opens or closes by itself. While the
// call runs, the frame glows and the badge's ring pulses.
class ToolCallCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 1500;
    static constexpr int kFadeMs = 200;
    static constexpr int kBorderMs = 300;

    ToolCallCard(PreviewContext context, const ToolCallState& call, std::function<void()> retry = {},
                 QWidget* parent = nullptr);
    ~ToolCallCard() override;

    // A newer state of the same call (and the host's retry action for it, none while a reply streams).
    void setCall(const ToolCallState& call, std::function<void()> retry = {});
    const ToolCallState& call() const { return *m_call; }

    bool hasBody() const { return m_hasBody; }
    bool expanded() const { return m_expanded; }
    bool userToggled() const { return m_userToggled; }
    // A tap on the header: flips the body when there is one.
    void toggleByUser();

    bool isPulsing() const;
    double pulse() const;
    QString titleText() const;
    // The progress text while running, else the summary.
    QString lineText() const;
    QWidget* header() const;
    QWidget* failureBox() const { return m_failureBox; }
    QWidget* retryButton() const { return m_retryButton; }
    QWidget* body() const { return m_body; }
    FoldBox* bodyBox() const { return m_bodyBox; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Header;
    class StatusBadge;
    void rebuild(const ToolCallState* previous);

    PreviewContext m_context;
    std::unique_ptr<ToolCallState> m_call; // never null
    std::function<void()> m_retry;
    bool m_hasBody = false;
    bool m_expanded = true;
    bool m_userToggled = false;
    Header* m_header = nullptr;
    QWidget* m_failureBox = nullptr;
    QWidget* m_retryButton = nullptr;
    QWidget* m_separator = nullptr;
    QWidget* m_body = nullptr;
    FoldBox* m_bodyBox = nullptr;
    AnimationController* m_pulse = nullptr;
    AnimationController* m_border = nullptr;
    QColor m_borderFrom;
    QColor m_borderTo;
};

} // namespace korvella
