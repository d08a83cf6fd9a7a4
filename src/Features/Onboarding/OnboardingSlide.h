#pragma once

#include "AnimatedLook.h"
#include "Motion.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <vector>

namespace pastrelo {

class Scheduler;

// One page of the onboarding: its look values, the entrance that brings them from their
// starting look to their final one, and its forward button's hover and press feedback.
//
// The entrance runs once in the slide's life: every group of its choreography starts at the
// same instant and takes its own delay, motion and final values; with reduced motion the final
// values are set at once. The button's press shows its feedback, then, after a short delay
// that every press schedules for itself, ends it and reports buttonActivated().
class OnboardingSlide : public QObject {
    Q_OBJECT
    Q_PROPERTY(int page READ page CONSTANT)
    Q_PROPERTY(pastrelo::AnimatedLook* look READ look CONSTANT)
    Q_PROPERTY(bool hasAnimated READ hasAnimated NOTIFY hasAnimatedChanged)
    Q_PROPERTY(bool isHoveringButton READ isHoveringButton NOTIFY buttonStateChanged)
    Q_PROPERTY(bool isPressingButton READ isPressingButton NOTIFY buttonStateChanged)

public:
    using Values = QList<QPair<QString, double>>;

    struct Group {
        QString name;
        std::chrono::milliseconds delay{0};
        Motion motion;
        Values finals;
    };

    // The forward button. Its scale look value is `scaleValue`: pressedScale while pressing,
    // else hoveredScale while hovered, else its resting scale, which is the entrance's
    // "buttonScale" when restsOnEntrance and 1 otherwise. "buttonHover" is 1 while hovered.
    struct Button {
        QString scaleValue = QStringLiteral("buttonScale");
        bool restsOnEntrance = true;
        double pressedScale = 0.98;
        double hoveredScale = 1.02;
        Motion hoverMotion = Motion::spring(0.2, 0.7);
        Motion pressMotion = Motion::spring(0.3, 0.7);
        Motion releaseMotion = Motion::none();
        std::chrono::milliseconds pressDelay{150};
    };

    struct Definition {
        int page = 0;
        Values initial;
        std::vector<Group> entrance;
        Button button;
    };

    OnboardingSlide(Definition definition, Scheduler& scheduler, bool reduceMotion, QObject* parent = nullptr);

    int page() const { return m_definition.page; }
    AnimatedLook* look() { return &m_look; }
    bool hasAnimated() const { return m_hasAnimated; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool isHoveringButton() const { return m_hovering; }
    bool isPressingButton() const { return m_pressing; }

    // The entrance, unless it has run already.
    void triggerAnimation();

    Q_INVOKABLE void setButtonHovered(bool hovered);
    Q_INVOKABLE void pressButton();

    // The five slides, in page order.
    static Definition firstSlide();
    static Definition secondSlide();
    static Definition thirdSlide();
    static Definition permissionsSlide();
    static Definition finalSlide();

Q_SIGNALS:
    void hasAnimatedChanged();
    void buttonStateChanged();
    // The press's feedback has ended: the button's action runs now.
    void buttonActivated();

protected:
    // Runs first in every press (the permissions slide refreshes its permissions).
    virtual void willPressButton() {}
    Scheduler& scheduler() const { return m_scheduler; }
    AnimatedLook m_look;

private:
    void applyGroup(const Group& group, Motion motion);
    void applyButtonScale(Motion motion);

    Definition m_definition;
    Scheduler& m_scheduler;
    bool m_reduceMotion;
    bool m_hasAnimated = false;
    bool m_hovering = false;
    bool m_pressing = false;
    double m_restingScale = 1;
};

} // namespace pastrelo
