#include "OnboardingSlide.h"

#include "Services/Scheduler.h"

#include <algorithm>

namespace pastrelo {

using namespace std::chrono_literals;

OnboardingSlide::OnboardingSlide(Definition definition, Scheduler& scheduler, bool reduceMotion, QObject* parent)
    : QObject(parent)
    , m_definition(std::move(definition))
    , m_scheduler(scheduler)
    , m_reduceMotion(reduceMotion)
{
    for (const auto& [name, value] : std::as_const(m_definition.initial)) {
        m_look.define(name, value);
        if (name == QLatin1String("buttonScale") && m_definition.button.restsOnEntrance)
            m_restingScale = value;
    }
    if (!m_look.has(m_definition.button.scaleValue))
        m_look.define(m_definition.button.scaleValue, 1);
    m_look.define(QStringLiteral("buttonHover"), 0);
}

void OnboardingSlide::triggerAnimation()
{
    if (m_hasAnimated)
        return;
    m_hasAnimated = true;
    Q_EMIT hasAnimatedChanged();
    if (m_reduceMotion) {
        // Every final value at once; where two groups set one value the later one wins.
        std::vector<const Group*> ordered;
        for (const Group& group : m_definition.entrance)
            ordered.push_back(&group);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Group* a, const Group* b) { return a->delay < b->delay; });
        for (const Group* group : ordered)
            applyGroup(*group, Motion::none());
        return;
    }
    for (std::size_t i = 0; i < m_definition.entrance.size(); ++i) {
        m_scheduler.after(m_definition.entrance[i].delay, this, [this, i] {
            const Group& group = m_definition.entrance[i];
            applyGroup(group, group.motion);
        });
    }
}

void OnboardingSlide::applyGroup(const Group& group, Motion motion)
{
    for (const auto& [name, value] : group.finals) {
        if (name == QLatin1String("buttonScale") && m_definition.button.restsOnEntrance) {
            m_restingScale = value;
            applyButtonScale(motion);
        } else {
            m_look.set(name, value, motion);
        }
    }
}

void OnboardingSlide::applyButtonScale(Motion motion)
{
    const Button& button = m_definition.button;
    const double resting = button.restsOnEntrance ? m_restingScale : 1.0;
    const double scale = m_pressing ? button.pressedScale : m_hovering ? button.hoveredScale : resting;
    m_look.set(button.scaleValue, scale, motion);
}

void OnboardingSlide::setButtonHovered(bool hovered)
{
    if (hovered == m_hovering)
        return;
    m_hovering = hovered;
    const Motion motion = m_definition.button.hoverMotion;
    m_look.set(QStringLiteral("buttonHover"), hovered ? 1 : 0, motion);
    applyButtonScale(motion);
    Q_EMIT buttonStateChanged();
}

void OnboardingSlide::pressButton()
{
    willPressButton();
    m_pressing = true;
    applyButtonScale(m_definition.button.pressMotion);
    Q_EMIT buttonStateChanged();
    // Not debounced: every press ends its own feedback and runs the action once.
    m_scheduler.after(m_definition.button.pressDelay, this, [this] {
        m_pressing = false;
        applyButtonScale(m_definition.button.releaseMotion);
        Q_EMIT buttonStateChanged();
        Q_EMIT buttonActivated();
    });
}

// The choreographies. Delays count from the moment the entrance starts.

OnboardingSlide::Definition OnboardingSlide::firstSlide()
{
    Definition d;
    d.page = 0;
    d.initial = {{QStringLiteral("iconScale"), 0.96},       {QStringLiteral("iconOpacity"), 0},
                 {QStringLiteral("faceOpacity"), 0},        {QStringLiteral("cardsOpacity"), 0},
                 {QStringLiteral("cardsOffset"), 10},       {QStringLiteral("titleOpacity"), 0},
                 {QStringLiteral("titleOffset"), 8},        {QStringLiteral("taglineOpacity"), 0},
                 {QStringLiteral("taglineOffset"), 8},      {QStringLiteral("subTaglineOpacity"), 0},
                 {QStringLiteral("subTaglineOffset"), 8},   {QStringLiteral("buttonOpacity"), 0},
                 {QStringLiteral("buttonScale"), 0.96}};
    d.entrance = {
        {QStringLiteral("mascot"), 100ms, Motion::spring(0.6, 0.8),
         {{QStringLiteral("iconScale"), 1}, {QStringLiteral("iconOpacity"), 1}}},
        {QStringLiteral("face"), 400ms, Motion::easeOut(0.6), {{QStringLiteral("faceOpacity"), 1}}},
        {QStringLiteral("cards"), 500ms, Motion::spring(0.7, 0.8),
         {{QStringLiteral("cardsOpacity"), 1}, {QStringLiteral("cardsOffset"), 0}}},
        {QStringLiteral("title"), 600ms, Motion::easeOut(0.6),
         {{QStringLiteral("titleOpacity"), 1}, {QStringLiteral("titleOffset"), 0}}},
        {QStringLiteral("tagline"), 700ms, Motion::easeOut(0.6),
         {{QStringLiteral("taglineOpacity"), 1}, {QStringLiteral("taglineOffset"), 0}}},
        {QStringLiteral("subTagline"), 800ms, Motion::easeOut(0.6),
         {{QStringLiteral("subTaglineOpacity"), 1}, {QStringLiteral("subTaglineOffset"), 0}}},
        {QStringLiteral("button"), 900ms, Motion::spring(0.6, 0.7),
         {{QStringLiteral("buttonOpacity"), 1}, {QStringLiteral("buttonScale"), 1}}},
    };
    return d;
}

OnboardingSlide::Definition OnboardingSlide::secondSlide()
{
    Definition d;
    d.page = 1;
    d.initial = {{QStringLiteral("headingOpacity"), 0}, {QStringLiteral("headingOffset"), 12},
                 {QStringLiteral("mockupOpacity"), 0},  {QStringLiteral("mockupScale"), 0.95},
                 {QStringLiteral("buttonOpacity"), 0},  {QStringLiteral("buttonScale"), 0.96}};
    d.entrance = {
        {QStringLiteral("heading"), 200ms, Motion::easeOut(0.6),
         {{QStringLiteral("headingOpacity"), 1}, {QStringLiteral("headingOffset"), 0}}},
        {QStringLiteral("mockup"), 300ms, Motion::spring(0.6, 0.8),
         {{QStringLiteral("mockupOpacity"), 1}, {QStringLiteral("mockupScale"), 1}}},
    };
    // The four callouts, 0.1 s apart, top to bottom.
    for (int i = 0; i < 4; ++i) {
        const QString opacity = QStringLiteral("feature%1Opacity").arg(i);
        const QString offset = QStringLiteral("feature%1Offset").arg(i);
        d.initial.append({opacity, 0});
        d.initial.append({offset, 10});
        d.entrance.push_back({QStringLiteral("feature%1").arg(i), std::chrono::milliseconds(400 + 100 * i),
                              Motion::easeOut(0.4), {{opacity, 1}, {offset, 0}}});
    }
    d.entrance.push_back({QStringLiteral("button"), 900ms, Motion::spring(0.6, 0.7),
                          {{QStringLiteral("buttonOpacity"), 1}, {QStringLiteral("buttonScale"), 1}}});
    return d;
}

OnboardingSlide::Definition OnboardingSlide::thirdSlide()
{
    Definition d;
    d.page = 2;
    d.initial = {{QStringLiteral("headingOpacity"), 0},  {QStringLiteral("headingOffset"), 10},
                 {QStringLiteral("subtitleOpacity"), 0}, {QStringLiteral("subtitleOffset"), 10},
                 {QStringLiteral("arrowOpacity"), 0},    {QStringLiteral("arrowOffset"), -5},
                 {QStringLiteral("mockupOpacity"), 0},   {QStringLiteral("mockupScale"), 0.95},
                 {QStringLiteral("buttonOpacity"), 0},   {QStringLiteral("buttonScale"), 0.96}};
    d.entrance = {
        {QStringLiteral("heading"), 200ms, Motion::easeOut(0.6),
         {{QStringLiteral("headingOpacity"), 1}, {QStringLiteral("headingOffset"), 0}}},
        {QStringLiteral("subtitle"), 400ms, Motion::easeOut(0.6),
         {{QStringLiteral("subtitleOpacity"), 1}, {QStringLiteral("subtitleOffset"), 0}}},
    };
    // Each key cap fades in, then dips as if pressed: down over 0.1 s, back up over 0.2 s,
    // the three 0.1 s apart in the order they are read, Ctrl (command) first, then Alt (option).
    const QStringList caps = {QStringLiteral("cmd"), QStringLiteral("option"), QStringLiteral("v")};
    for (int i = 0; i < caps.size(); ++i) {
        const QString& cap = caps[i];
        d.initial.append({cap + QStringLiteral("Opacity"), 0});
        d.initial.append({cap + QStringLiteral("Y"), 0});
        d.initial.append({cap + QStringLiteral("Scale"), 1});
        d.entrance.push_back({cap + QStringLiteral("In"), std::chrono::milliseconds(700 + 100 * i), Motion::easeOut(0.3),
                              {{cap + QStringLiteral("Opacity"), 1}}});
        d.entrance.push_back({cap + QStringLiteral("Down"), std::chrono::milliseconds(1200 + 100 * i),
                              Motion::easeIn(0.1), {{cap + QStringLiteral("Y"), 4}, {cap + QStringLiteral("Scale"), 0.96}}});
        d.entrance.push_back({cap + QStringLiteral("Up"), std::chrono::milliseconds(1300 + 100 * i), Motion::easeOut(0.2),
                              {{cap + QStringLiteral("Y"), 0}, {cap + QStringLiteral("Scale"), 1}}});
    }
    d.entrance.push_back({QStringLiteral("arrow"), 1600ms, Motion::easeOut(0.4),
                          {{QStringLiteral("arrowOpacity"), 1}, {QStringLiteral("arrowOffset"), 0}}});
    d.entrance.push_back({QStringLiteral("mockup"), 1800ms, Motion::spring(0.6, 0.8),
                          {{QStringLiteral("mockupOpacity"), 1}, {QStringLiteral("mockupScale"), 1}}});
    d.entrance.push_back({QStringLiteral("button"), 2100ms, Motion::spring(0.5, 0.7),
                          {{QStringLiteral("buttonOpacity"), 1}, {QStringLiteral("buttonScale"), 1}}});
    return d;
}

OnboardingSlide::Definition OnboardingSlide::permissionsSlide()
{
    Definition d;
    d.page = 3;
    d.initial = {{QStringLiteral("titleOpacity"), 0},    {QStringLiteral("titleOffset"), 12},
                 {QStringLiteral("subtitleOpacity"), 0}, {QStringLiteral("subtitleOffset"), 12},
                 {QStringLiteral("itemsOpacity"), 0},    {QStringLiteral("itemsOffset"), 12},
                 {QStringLiteral("buttonOpacity"), 0},   {QStringLiteral("buttonScale"), 0.96}};
    d.entrance = {
        {QStringLiteral("title"), 200ms, Motion::easeOut(0.5),
         {{QStringLiteral("titleOpacity"), 1}, {QStringLiteral("titleOffset"), 0}}},
        {QStringLiteral("subtitle"), 300ms, Motion::easeOut(0.5),
         {{QStringLiteral("subtitleOpacity"), 1}, {QStringLiteral("subtitleOffset"), 0}}},
        {QStringLiteral("items"), 500ms, Motion::easeOut(0.6),
         {{QStringLiteral("itemsOpacity"), 1}, {QStringLiteral("itemsOffset"), 0}}},
        {QStringLiteral("button"), 800ms, Motion::spring(0.5, 0.7),
         {{QStringLiteral("buttonOpacity"), 1}, {QStringLiteral("buttonScale"), 1}}},
    };
    // Continue: the press and hover feedback scale its label, not the button; both directions
    // of a press spring.
    d.button.scaleValue = QStringLiteral("labelScale");
    d.button.restsOnEntrance = false;
    d.button.pressedScale = 0.96;
    d.button.hoveredScale = 1.02;
    d.button.hoverMotion = Motion::spring(0.2, 0.7);
    d.button.pressMotion = Motion::spring(0.2, 0.7);
    d.button.releaseMotion = Motion::spring(0.2, 0.7);
    d.button.pressDelay = 120ms;
    return d;
}

OnboardingSlide::Definition OnboardingSlide::finalSlide()
{
    Definition d;
    d.page = 4;
    d.initial = {{QStringLiteral("mascotScale"), 0.9},     {QStringLiteral("mascotOpacity"), 0},
                 {QStringLiteral("mascotY"), 15},          {QStringLiteral("headingOpacity"), 0},
                 {QStringLiteral("headingY"), 10},         {QStringLiteral("featuresOpacity"), 0},
                 {QStringLiteral("featuresY"), 10},        {QStringLiteral("buttonOpacity"), 0},
                 {QStringLiteral("buttonScale"), 0.96}};
    d.entrance = {{QStringLiteral("mascot"), 200ms, Motion::spring(0.6, 0.7),
                   {{QStringLiteral("mascotScale"), 1}, {QStringLiteral("mascotOpacity"), 1}, {QStringLiteral("mascotY"), 0}}}};
    for (int i = 1; i <= 3; ++i) {
        const QString scale = QStringLiteral("star%1Scale").arg(i);
        const QString opacity = QStringLiteral("star%1Opacity").arg(i);
        d.initial.append({scale, 0.8});
        d.initial.append({opacity, 0});
        d.entrance.push_back({QStringLiteral("star%1").arg(i), std::chrono::milliseconds(600 + 200 * i),
                              Motion::spring(0.4, 0.6), {{opacity, 1}, {scale, 1}}});
    }
    d.entrance.push_back({QStringLiteral("heading"), 1100ms, Motion::easeOut(0.6),
                          {{QStringLiteral("headingOpacity"), 1}, {QStringLiteral("headingY"), 0}}});
    d.entrance.push_back({QStringLiteral("features"), 1400ms, Motion::easeOut(0.5),
                          {{QStringLiteral("featuresOpacity"), 1}, {QStringLiteral("featuresY"), 0}}});
    d.entrance.push_back({QStringLiteral("button"), 1800ms, Motion::spring(0.5, 0.7),
                          {{QStringLiteral("buttonOpacity"), 1}, {QStringLiteral("buttonScale"), 1}}});
    d.button.pressedScale = 0.97;
    d.button.hoveredScale = 1.01;
    d.button.pressMotion = Motion::spring(0.2, 0.7);
    return d;
}

} // namespace pastrelo
