// Gestures decided by where a touch went down, whether it travelled, how many touches took part and when they
// were lifted: Drag, Tap, TwoFingerTap, Press and PressAndTap. None of them scores gradually: each gives
// nothing or the full latch score, so it latches in the very cycle its condition holds.
#include "gestures/GestureEngine.h"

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

void GestureEngine::classifyDrag(const Slots &current, const Slots &, const Slots &motion, int touchCount,
                                 double &scoreDelta, GestureResult &result)
{
    scoreDelta = noScore;
    // Only a finger that has been alone all along drags; the one left behind by a second touch never does.
    if (touchCount != 1 || m_peakTouchCount > 1)
        return;

    const GestureVector p = toScreen(current[0]);
    captureAnchor(p);
    // Travelled beyond the radius: a drag, and no longer a tap.
    if (p.distanceTo(m_anchorPosition) > dragRadiusPx) {
        scoreDelta = latchScore;
        m_tapArmed = false;
    }
    result.startPosition = m_anchorPosition;
    result.position = p;
    result.motion = {motion[0].x * m_screenWidth, motion[0].y * m_screenHeight};
}

void GestureEngine::classifyTap(const Slots &, const Slots &, const Slots &, int touchCount, double &scoreDelta,
                                GestureResult &result)
{
    scoreDelta = noScore;
    // The lift of a lone finger that neither travelled nor was held into a press (both disarm the tap).
    if (touchCount != 0 || !m_tapArmed || m_peakTouchCount != 1)
        return;

    scoreDelta = latchScore;
    result.startPosition = m_anchorPosition;
    m_tapArmed = false;
}

void GestureEngine::classifyTwoFingerTap(const Slots &current, const Slots &, const Slots &, int touchCount,
                                         double &scoreDelta, GestureResult &result)
{
    scoreDelta = noScore;
    // Two fingers down: remember where, the tap is decided when the last one lifts.
    if (touchCount == 2) {
        m_twoFingerTapPair = {current[0], current[1]};
        return;
    }
    // Exactly two fingers, nothing else recognized, all lifted quickly.
    if (touchCount != 0 || !m_tapArmed || m_peakTouchCount != 2 || m_lastLatchedKind != GestureKind::None)
        return;
    if (elapsedMs() - m_interactionStartTime >= tapWindowMs)
        return;

    scoreDelta = latchScore;
    const GestureVector &first = m_twoFingerTapPair[0];
    const GestureVector &second = m_twoFingerTapPair[1];
    // The left-most finger; the second one when both share the same x.
    result.startPosition = toScreen(second.x > first.x ? first : second);
    m_tapArmed = false;
}

void GestureEngine::classifyPress(const Slots &current, const Slots &, const Slots &, int, double &scoreDelta,
                                  GestureResult &result)
{
    // Never scores: the press timer latches Press, this only fills its result (and keeps position current
    // while it stays latched).
    scoreDelta = noScore;
    const GestureVector p = toScreen(current[0]);
    captureAnchor(p);
    result.startPosition = m_anchorPosition;
    result.position = p;
}

void GestureEngine::classifyPressAndTap(const Slots &current, const Slots &, const Slots &, int touchCount,
                                        double &scoreDelta, GestureResult &result)
{
    scoreDelta = noScore;
    // Two fingers down: remember them; the tap shows when one of them lifts.
    if (touchCount == 2) {
        m_pressAndTapPair = {current[0], current[1]};
        m_pressAndTapPairSeen = true;
        return;
    }
    // No touch, or more than two: whatever pair was seen no longer leads to a press and tap.
    if (touchCount != 1) {
        m_pressAndTapPairSeen = false;
        return;
    }
    // One finger left of exactly two, nothing but earlier press and taps recognized. A lift that came too early
    // keeps the pair, so a later movement of the held finger can still complete the gesture.
    if (m_peakTouchCount != 2 || !m_pressAndTapPairSeen)
        return;
    if (m_lastLatchedKind != GestureKind::None && m_lastLatchedKind != GestureKind::PressAndTap)
        return;
    if (elapsedMs() - m_interactionStartTime < tapWindowMs)
        return;

    scoreDelta = latchScore;
    m_pressAndTapPairSeen = false;
    result.startPosition = toScreen(current[0]);
    // Slot 1 of the last two-touch cycle: the higher touch id, which is the tapping finger unless the lower id
    // was the one lifted.
    result.secondPosition = toScreen(m_pressAndTapPair[1]);
}
