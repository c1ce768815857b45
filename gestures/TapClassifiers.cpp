// Gestures decided by where a touch went down, whether it travelled, how many touches took part and when they
// were lifted: Drag, Tap, TwoFingerTap, Press and PressAndTap. None of them scores gradually: each gives
// nothing or the full latch score, so it latches in the very cycle its condition holds.
#include "gestures/GestureCatalog.h"

namespace {

// A finger that stays within this distance of where it went down has not travelled.
constexpr double dragRadiusPx = 15.0;
// A two finger tap must be over before this much time since the first touch; a press and tap needs at least it.
constexpr double tapWindowMs = 300.0;
constexpr double noScore = 0.0;
constexpr double latchScore = GestureEngine::scoreThreshold;

} // namespace

void GestureEngine::captureAnchor(const GestureVector &screenPoint)
{
    // Once per touch set: every touch down and up clears m_anchorSet, so the anchor follows the new set and a
    // tap becomes possible again.
    if (m_anchorSet)
        return;
    m_anchorSet = true;
    m_tapArmed = true;
    m_anchorPosition = screenPoint;
}

template <>
double GestureEngine::classify<GestureKind::Drag>(const CycleInput &cycle, GestureResult &result)
{
    // Only a finger that has been alone all along drags; the one left behind by a second touch never does.
    if (m_peakTouchCount > 1)
        return noScore;

    double scoreDelta = noScore;
    const GestureVector p = toScreen(cycle.current[0]);
    captureAnchor(p);
    // Travelled beyond the radius: a drag, and no longer a tap.
    if (p.distanceTo(m_anchorPosition) > dragRadiusPx) {
        scoreDelta = latchScore;
        m_tapArmed = false;
    }
    result.startPosition = m_anchorPosition;
    result.position = p;
    result.motion = {cycle.motion[0].x * m_screenWidth, cycle.motion[0].y * m_screenHeight};
    return scoreDelta;
}

template <>
double GestureEngine::classify<GestureKind::Tap>(const CycleInput &, GestureResult &result)
{
    // The lift of a lone finger that neither travelled nor was held into a press (both disarm the tap).
    if (!m_tapArmed || m_peakTouchCount != 1)
        return noScore;

    result.startPosition = m_anchorPosition;
    m_tapArmed = false;
    return latchScore;
}

template <>
double GestureEngine::classify<GestureKind::TwoFingerTap>(const CycleInput &cycle, GestureResult &result)
{
    // Two fingers down: remember where, the tap is decided when the last one lifts.
    if (cycle.touchCount == 2) {
        m_twoFingerTapPair = {cycle.current[0], cycle.current[1]};
        return noScore;
    }
    // Exactly two fingers, nothing else recognized, all lifted quickly.
    if (!m_tapArmed || m_peakTouchCount != 2 || m_lastLatchedKind != GestureKind::None)
        return noScore;
    if (elapsedMs() - m_interactionStartTime >= tapWindowMs)
        return noScore;

    const GestureVector &first = m_twoFingerTapPair[0];
    const GestureVector &second = m_twoFingerTapPair[1];
    // The left-most finger; the second one when both share the same x.
    result.startPosition = toScreen(second.x > first.x ? first : second);
    m_tapArmed = false;
    return latchScore;
}

template <>
double GestureEngine::classify<GestureKind::Press>(const CycleInput &cycle, GestureResult &result)
{
    // Never scores: the press timer latches Press, this only fills its result (and keeps position current
    // while it stays latched).
    const GestureVector p = toScreen(cycle.current[0]);
    captureAnchor(p);
    result.startPosition = m_anchorPosition;
    result.position = p;
    return noScore;
}

template <>
double GestureEngine::classify<GestureKind::PressAndTap>(const CycleInput &cycle, GestureResult &result)
{
    // Two fingers down: remember them; the tap shows when one of them lifts.
    if (cycle.touchCount == 2) {
        m_pressAndTapPair = {cycle.current[0], cycle.current[1]};
        m_pressAndTapPairSeen = true;
        return noScore;
    }
    // No touch, or more than two: whatever pair was seen no longer leads to a press and tap.
    if (cycle.touchCount != 1) {
        m_pressAndTapPairSeen = false;
        return noScore;
    }
    // One finger left of exactly two, nothing but earlier press and taps recognized. A lift that came too early
    // keeps the pair, so a later movement of the held finger can still complete the gesture.
    if (m_peakTouchCount != 2 || !m_pressAndTapPairSeen)
        return noScore;
    if (m_lastLatchedKind != GestureKind::None && m_lastLatchedKind != GestureKind::PressAndTap)
        return noScore;
    if (elapsedMs() - m_interactionStartTime < tapWindowMs)
        return noScore;

    m_pressAndTapPairSeen = false;
    result.startPosition = toScreen(cycle.current[0]);
    // Slot 1 of the last two-touch cycle: the higher touch id, which is the tapping finger unless the lower id
    // was the one lifted.
    result.secondPosition = toScreen(m_pressAndTapPair[1]);
    return latchScore;
}
