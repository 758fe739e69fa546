#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class AnimationController;
class TabController;

// What a project or area screen shows: its tasks or its notes.
enum class ContentTab { tasks, notes };

// The two tabs in the order they are shown: notes first when the stored default tab is "notes", else tasks first.
std::array<ContentTab, 2> contentTabOrder(const QString& defaultTab);
// A tab's index in an order (both tabs are always in it).
int contentTabPosition(const std::array<ContentTab, 2>& order, ContentTab tab);

// The Tasks/Notes switch at the top of the project and area screens. The screen owns the selected tab and hands
// it in on every rebuild; the switch keeps its tab controller in step, puts the default tab first and reports
// the user's choice through onSelect once the tab animation has ended. It never changes the selection itself.
// The current tab's colour and underline move over kIndicatorMs; the tabs' places ease out over kPlaceMs (the
// dragged tab follows the pointer at once) and a dragged tab grows to 1.05 over kLiftMs. Reduced motion jumps.
class ContentTabSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndicatorMs = 200;
    static constexpr int kPlaceMs = 200;
    static constexpr int kLiftMs = 150;

    struct Config {
        ContentTab selectedTab = ContentTab::tasks;
        QString defaultTab = QStringLiteral("tasks");
        std::function<void(ContentTab)> onSelect;
        std::function<void(const QString&)> onDefaultTabChange; // for the swap gesture
        // Shown after the labels: "Tasks (3)", "Notes (0)".
        int taskCount = 0;
        int noteCount = 0;
    };

    // The swap gesture's state (the tab being dragged, its offset, whether it went past the threshold).
    struct DragState {
        std::optional<int> draggedTab;
        double offset = 0;
        bool pastThreshold = false;
    };

    explicit ContentTabSwitch(Config config, QWidget* parent = nullptr);
    ~ContentTabSwitch() override;

    // A rebuild by the screen with a new configuration.
    void setConfig(Config config);
    const Config& config() const { return m_config; }

    const std::array<ContentTab, 2>& tabOrder() const { return m_order; }
    TabController* controller() const { return m_controller.get(); }
    const DragState& dragState() const { return m_drag; }
    // The tab's box, for taps and tests.
    QRectF tabRect(int position) const;
    // Taps the tab at this position, as the pointer would.
    void tapTab(int position);
    // Where the current tab's colour and underline are, as a position in the tab order (0 … 1).
    double indicatorPosition() const;
    // A tab's left edge in slot widths (0: the first slot, 1: the second), as drawn now.
    double tabLeft(ContentTab tab) const;
    // The scale a tab is drawn at (1.05 once a drag has lifted it).
    double tabScale(ContentTab tab) const;
    // "Tasks (3)" or "Notes (0)".
    QString labelOf(ContentTab tab) const;
    // The swap gesture, as the pointer drives it: a drag past 0.4 of a slot and a release makes the tab that
    // was second the default.
    void beginTabDrag(int position);
    void moveTabDrag(double dx);
    void endTabDrag();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void createController(int initialIndex);
    void releaseController();
    void onControllerChanged();
    // Moves the indicator to the controller's index (animated unless `jump` or reduced motion).
    void moveIndicator(bool jump);
    // Eases the tabs from where they were drawn (`drawn`, by ContentTab) to where they stand now.
    void placeTabs(const std::array<double, 2>& drawn, bool jump);
    // A tab's resting place while the drag state is what it is.
    double targetLeft(ContentTab tab) const;
    double easedLeft(ContentTab tab) const;

    Config m_config;
    std::array<ContentTab, 2> m_order;
    std::unique_ptr<TabController> m_controller;
    int m_listener = 0;
    DragState m_drag;
    std::optional<QPointF> m_pressAt;
    double m_lastX = 0;
    bool m_keyboardFocus = false;
    AnimationController* m_indicator = nullptr;
    AnimationController* m_places = nullptr;
    AnimationController* m_lift = nullptr;
    std::array<double, 2> m_placeFrom{0, 1}; // by ContentTab, in slot widths
    std::array<double, 2> m_placeTo{0, 1};
    std::optional<ContentTab> m_lifted; // the tab the lift applies to (it shrinks back after the drop)
};

} // namespace korvella
