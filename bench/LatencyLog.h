#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// When each frame of one measured run was sent and when the GUI thread had handled its last touch event,
// by frame index (the FrameTag of the frame), with two stamps in between: when the receiving thread was about
// to post the frame's first touch event, and when the GUI thread began to handle it. The sending thread
// writes send times, the receiving thread posting times, the GUI thread the rest; all read a steady clock
// in nanoseconds.
class LatencyLog
{
public:

    explicit LatencyLog(int capacity);

    static std::int64_t nowNs();

    // Between runs: forget every time.
    void clear();
    void sent(std::int64_t index, std::int64_t ns);
    // Stamps now; indices outside the log, and a second handling of one frame, are ignored.
    void handled(std::int64_t index);
    void firstPosted(std::int64_t index, std::int64_t ns);
    void guiStarted(std::int64_t index, std::int64_t ns);
    // Stamps now, once per frame: the paint that shows a frame, where it runs while the frame is handled.
    void painted(std::int64_t index);
    bool isHandled(std::int64_t index) const;
    // Microseconds from sending to handling, for the frames in [first, first + count) that have both times.
    std::vector<double> latenciesUs(int first, int count) const;
    // The stages of the frames in [first, first + count) that have every stamp, in microseconds: sent to about
    // to post, posting to the GUI thread starting on the frame, and the GUI thread's span over the frame.
    void appendStagesUs(int first, int count, std::vector<double> &toFirstPost, std::vector<double> &toGuiStart,
                        std::vector<double> &guiSpan) const;
    // Microseconds from handling to the end of the paint, for the frames in [first, first + count) painted
    // while they were handled.
    void appendPaintsUs(int first, int count, std::vector<double> &paint) const;

private:
    using Stamps = std::unique_ptr<std::atomic<std::int64_t>[]>;

    static void store(const Stamps &stamps, int capacity, std::int64_t index, std::int64_t ns);
    // Now, unless the frame has a stamp already.
    static void storeOnce(const Stamps &stamps, int capacity, std::int64_t index);

    int m_capacity = 0;
    Stamps m_sentNs;
    Stamps m_firstPostedNs;
    Stamps m_guiStartedNs;
    Stamps m_handledNs;
    Stamps m_paintedNs;
};
