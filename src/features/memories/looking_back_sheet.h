#pragma once

#include "core/state/provider_container.h"
#include "data/models/memory.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class MemoryFeedbackControl;
class MemoryMenuButton;
class RouteNavigator;

// The texts of "Hide this date" for a memory's `localDate`.
QString hideDateQuestionText(const QString& localDate);
QString hideDateDoneText(const QString& localDate);
inline const QString kHideDateFailedText = QStringLiteral("Couldn't hide that date. Try again.");

// The "More" menu of today's memory: "Hide this" and "Hide this date" (asked first).
MemoryMenuButton* makeLookingBackSheetMenu(ProviderContainer& container, const Memory& memory,
                                           QWidget* parent = nullptr);

// Today's memory in full, as the content of the bar's bottom sheet: tier, headline and body, every item it brings
// back, the rating and a link to the history. It follows today's memory and closes its sheet once there is none.
class LookingBackSheet : public QWidget {
    Q_OBJECT
public:
    LookingBackSheet(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~LookingBackSheet() override;

    const std::optional<Memory>& memory() const { return m_memory; }
    MemoryFeedbackControl* feedbackControl() const { return m_feedback; }
    MemoryMenuButton* menu() const { return m_menu; }
    QWidget* footerButton() const { return m_footer; }
    // The source rows in order, hero first.
    QList<QWidget*> sourceRows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMemory(std::optional<Memory> memory);
    void rebuild();
    void closeSelfSoon();
    void openHistory();
    void fitScrollHeight();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::optional<Memory> m_memory;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_scrollBody = nullptr;
    MemoryFeedbackControl* m_feedback = nullptr;
    MemoryMenuButton* m_menu = nullptr;
    QWidget* m_footer = nullptr;
    bool m_closePending = false;
    Subscription m_memoryWatch;
};

} // namespace korvella
