#pragma once

#include <cstdint>
#include <vector>

// TUIO 1.1 cursor frames built once, up front, so that building them costs nothing while a receiver is
// measured. A frame is one bundle: the "alive" list, one "set" per cursor and the "fseq"; a frame too large
// for one datagram of maxDatagramBytes goes out as several bundles, the first with the "alive" list and the
// last with the "fseq", as a TUIO client collects a frame's messages until its "fseq". Every cursor moves in
// every frame, so a client reports each of them as updated. The last cursor carries the frame's FrameTag in
// its position; the others run round circles of their own, in rows of twenty. With blobs, each cursor has a
// blob of its session id in the same bundle, as camera trackers send a finger's contact: an ellipse of a
// fingertip's size whose look stays the same while it moves.
class CursorFrames
{
public:
    static constexpr std::int32_t firstSessionId = 1;
    // Blobs go only into frames that fit one datagram with them.
    static constexpr int maxCursorsWithBlobs = 20;
    // Common TUIO receivers take datagrams of up to 4 kB.
    static constexpr int maxDatagramBytes = 4096;

    // Frames are numbered 1..frameCount. Sent round and round, the jump from the last number back to 1 reads
    // as a source that restarted its numbering, not as a late frame, as long as frameCount exceeds 101.
    CursorFrames(int cursorCount, int frameCount, bool blobs = false);

    int cursorCount() const { return m_cursorCount; }
    int frameCount() const { return static_cast<int>(m_frames.size()); }
    std::int32_t lastSessionId() const { return firstSessionId + m_cursorCount - 1; }

    // The frame's first datagram: the whole frame unless it was split.
    const char *data(int frame) const { return part(frame, 0).data(); }
    int size(int frame) const { return static_cast<int>(part(frame, 0).size()); }
    int partCount(int frame) const { return static_cast<int>(m_frames[static_cast<std::size_t>(frame)].size()); }
    const char *partData(int frame, int index) const { return part(frame, index).data(); }
    int partSize(int frame, int index) const { return static_cast<int>(part(frame, index).size()); }

    // A frame after the last one whose "alive" list is empty: every cursor is lifted.
    const char *liftData() const { return m_lift.data(); }
    int liftSize() const { return static_cast<int>(m_lift.size()); }

private:
    const std::vector<char> &part(int frame, int index) const
    {
        return m_frames[static_cast<std::size_t>(frame)][static_cast<std::size_t>(index)];
    }

    int m_cursorCount = 0;
    std::vector<std::vector<std::vector<char>>> m_frames; // frame, then its datagrams
    std::vector<char> m_lift;
};
