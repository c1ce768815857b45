/*
 * Feeds one source's changes to a TouchMotion per touch down, and every report but an up, as well
 * as tracker messages, to StreamFindings. After a frame that leaves two or more touches down, it
 * hands those touches to IdentitySwaps. Ending a touch folds its motion into m_totals and drops
 * its encounters before the touch is erased.
 */
#include "analysis/MotionAnalysis.h"

#include <algorithm>

MotionAnalysis::MotionAnalysis(double restingRadius, std::int64_t restingUs)
    : m_restingRadius(restingRadius)
    , m_restingUs(restingUs)
{
}

void MotionAnalysis::touchUp(std::vector<Touch>::iterator touch)
{
    touch->motion.end(m_totals);
    m_swaps.touchUp(touch->id);
    m_down.erase(touch);
}

void MotionAnalysis::touchFrame(const TouchFrame &frame, double aspect)
{
    m_swaps.setAspect(aspect);
    m_stream.setAspect(aspect);
    // Cleared first, so that IdentitySwaps records after-reports only for touches this frame
    // reported.
    for (Touch &touch : m_down)
        touch.reported = false;

    // Changes mostly come in the order the touches went down: look after the last one found first.
    std::size_t hint = 0;
    for (const TouchChange &change : frame.changes) {
        auto touch = hint < m_down.size() && m_down[hint].id == change.id
                   ? m_down.begin() + static_cast<std::ptrdiff_t>(hint)
                   : std::find_if(m_down.begin(), m_down.end(), [&change](const Touch &t) { return t.id == change.id; });
        if (change.phase == TouchInputKind::TouchUp) {
            if (touch != m_down.end())
                touchUp(touch);
            // The erase moved the touches behind it forward, so the hint starts over at the front.
            hint = 0;
            continue;
        }
        m_stream.report(change.x, change.y, frame.frameNumber);
        // A second down ends the touch that was down unseen; a move of a touch never seen down begins one.
        if (touch != m_down.end() && change.phase == TouchInputKind::TouchDown) {
            touchUp(touch);
            touch = m_down.end();
        }
        if (touch == m_down.end()) {
            // A new motion takes this frame's aspect; the rest rule comes from the constructor.
            m_down.push_back(Touch{change.id, TouchMotion(m_restingRadius, m_restingUs, aspect), false});
            touch = m_down.end() - 1;
        }
        touch->motion.report(change.x, change.y, frame.arrivalUs, m_totals);
        touch->reported = true;
        hint = static_cast<std::size_t>(touch - m_down.begin()) + 1;
    }

    // No pair can meet with fewer than two touches down; the encounters of touches that went up
    // were already ended in touchUp.
    if (m_down.size() < 2)
        return;
    m_contacts.clear();
    for (const Touch &touch : m_down)
        m_contacts.push_back(IdentitySwaps::Contact{touch.id, &touch.motion, touch.reported, touch.motion.back(0)});
    m_swaps.frame(m_contacts);
}

void MotionAnalysis::message(const TrackerMessage &message, double aspect)
{
    m_stream.setAspect(aspect);
    m_stream.message(message);
}

MotionFigures MotionAnalysis::figures() const
{
    TouchMotion::Totals totals = m_totals;
    for (const Touch &touch : m_down) {
        // A copy is ended, so the live touch keeps measuring.
        TouchMotion motion = touch.motion;
        motion.end(totals);
    }
    MotionFigures figures;
    figures.motion = TouchMotion::figures(totals);
    figures.duplicateReports = m_stream.duplicateReports();
    figures.idSwaps = m_swaps.swaps();
    figures.findings = m_stream.findings();
    return figures;
}
