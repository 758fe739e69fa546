#pragma once

#include "core/time/timezone_service.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_progress.h"
#include "shared/components/painters/confetti_painter.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;
class GoalAchievementCard;
class GoalAchievementButton;
class GoalAchievementSealView;

// The "GOAL ACHIEVED" overlay over the whole window: backdrop, confetti, the card with the seal, the title,
// the figures, the dates, the points and "Nice.". It owns its reveal (m), ambient (c), count-up and fade
// clocks; they run on the frame scheduler, so tests and the gallery move them with manual time or set m.
class GoalAchievementOverlay : public QWidget {
    Q_OBJECT
public:
    // A uniform draw from [0, 1); the confetti's only source of chance.
    using RandomSource = std::function<double()>;

    struct Options {
        const TimezoneService* zone = nullptr; // required: the user's zone for the dates and day counts
        RandomSource random;                   // none: an unseeded engine of the process
        std::function<void()> onDismissed;     // once the fade after a dismissal has ended
        // Once, when the seal lands: 0.4 into the reveal (600 ms), at once under reduced motion. The sound.
        std::function<void()> onSealLanded;
    };

    static constexpr int kConfettiCount = 44;

    GoalAchievementOverlay(GoalCelebration celebration, Options options, QWidget* parent = nullptr);
    ~GoalAchievementOverlay() override;

    // A newer record of the same achievement (the points came): shown in place, the animation goes on.
    void setCelebration(GoalCelebration celebration);
    const GoalCelebration& celebration() const { return m_celebration; }
    // The goal's linked tasks and sub-goals, once they are known.
    void setContext(AchievementContext context);

    // Starts the clocks (under reduced motion: the final state at once). Called after the first frame shown.
    void start();
    // Sets the reveal progress m (0 to 1), stopping its clock for good; from 0.4 on the seal has landed (the sound),
    // from 0.6 on the details are revealed.
    void setRevealProgress(double m);
    void setAmbientProgress(double c);
    double revealProgress() const;
    double ambientProgress() const;
    bool ambientRunning() const;
    bool detailsRevealed() const { return m_detailsRevealed; }
    bool sealLanded() const { return m_sealLanded; }
    bool dismissing() const { return m_dismissing; }

    // Backdrop tap, Escape and "Nice." all end here: fades out, then calls back. Once only.
    void dismiss();

    QString accessibleLabel() const;
    QWidget* card() const;
    QWidget* niceButton() const;
    QList<ConfettiParticle> confettiParticles() const { return m_particles; }
    // The shown value of each figure, in card order (after the count-up, the target values).
    QList<QString> figureTexts() const;

    // What the card and its parts read while painting.
    double fade() const;
    bool reducedMotion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class GoalAchievementCard;
    struct Figure {
        double target = 0;
        bool currency = false; // the target figure: its text through formatAchievementValue
        QString label;
        friend bool operator==(const Figure&, const Figure&) = default;
    };
    QList<Figure> figures() const;
    QString figureText(const Figure& figure, double shown) const;
    double countUp() const;
    void onRevealChanged();
    void landSeal();
    void revealDetails();
    void ensureParticles();
    void updateCard();

    GoalCelebration m_celebration;
    AchievementContext m_context;
    Options m_options;
    AnimationController* m_reveal = nullptr;
    AnimationController* m_ambient = nullptr;
    AnimationController* m_countUp = nullptr;
    AnimationController* m_fade = nullptr;
    GoalAchievementCard* m_card = nullptr;
    GoalAchievementSealView* m_seal = nullptr;
    QList<ConfettiParticle> m_particles;
    bool m_started = false;
    bool m_detailsRevealed = false;
    bool m_sealLanded = false;
    bool m_dismissing = false;
    bool m_dismissedCalled = false;
};

} // namespace korvella
