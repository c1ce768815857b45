#pragma once

#include "analysis/IdentitySwaps.h"
#include "analysis/MotionFigures.h"
#include "analysis/StreamFindings.h"
#include "analysis/TouchMotion.h"
#include "touch/TouchFrame.h"
#include "touch/TrackerMessage.h"

#include <cstdint>
#include <vector>

// The moving fingers of one source and their identities: each touch's motion (TouchMotion), the swaps of
// touches that pass close by (IdentitySwaps) and what the stream says beyond the touches (StreamFindings). Fed
// the source's touch frames and its finger commands as read; keeps a TouchMotion per touch down and nothing
// per touch that has ended.
class MotionAnalysis
{
public:
    // restingRadius and restingUs: the rest rule of the resting jitter.
    MotionAnalysis(double restingRadius, std::int64_t restingUs);

    // aspect: the surface's height over its width, so that distances are in widths.
    void touchFrame(const TouchFrame &frame, double aspect);
    void message(const TrackerMessage &message, double aspect);
    StreamFindings &stream() { return m_stream; }

    // Touches still down count as far as they have come.
    MotionFigures figures() const;

private:
    struct Touch
    {
        int id = 0;
        TouchMotion motion;
        bool reported = false; // in the frame being read
    };

    void touchUp(std::vector<Touch>::iterator touch);

    double m_restingRadius;
    std::int64_t m_restingUs;
    std::vector<Touch> m_down;
    TouchMotion::Totals m_totals;
    IdentitySwaps m_swaps{1.0};
    StreamFindings m_stream{1.0};
    std::vector<IdentitySwaps::Contact> m_contacts; // the frame's, kept to spare an allocation a frame
};
