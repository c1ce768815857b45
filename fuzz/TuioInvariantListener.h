#pragma once

#include "tuio/TuioListener.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace TUIO {
class TuioClient;
}

// Checks, at every callback, what a client may tell its listeners, and after a packet what it holds:
// - finger ids of listed cursors are unique, not negative, and below the most cursors ever listed at once;
// - a blob outlines no finger (-1) or a listed one;
// - a cursor, object or blob is added once, updated and removed only while listed, and carries the state of the
//   callback (Added when added, never Removed while listed, Removed when removed);
// - within a frame one profile speaks, first its additions and changes, then its removals, then
//   frameCommitted;
// - the client lists exactly what it has told its listeners.
// The first broken rule is kept as the fault; later ones are not recorded.
class TuioInvariantListener : public TUIO::TuioListener
{
public:
    void objectAdded(TUIO::TuioObject *object) override;
    void objectUpdated(TUIO::TuioObject *object) override;
    void objectRemoved(TUIO::TuioObject *object) override;
    void cursorAdded(TUIO::TuioCursor *cursor) override;
    void cursorUpdated(TUIO::TuioCursor *cursor) override;
    void cursorRemoved(TUIO::TuioCursor *cursor) override;
    void frameCommitted(TUIO::TimeStamp frameTime) override;
    void blobAdded(TUIO::TuioBlob *blob) override;
    void blobUpdated(TUIO::TuioBlob *blob) override;
    void blobRemoved(TUIO::TuioBlob *blob) override;

    // Compares the client's lists with what the callbacks said; call between packets.
    void checkClient(const TUIO::TuioClient &client);

    // Empty while every rule held.
    const std::string &fault() const { return m_fault; }
    int callbackCount() const { return m_callbackCount; }

private:
    enum class Profile { None, Cursor, Object, Blob };
    enum class FramePhase {
        Changes,  // additions and changes may come
        Removals, // a removal came; only removals and frameCommitted may follow
    };

    void enterFrame(Profile profile, FramePhase phase, const char *callback);
    void fail(const std::string &what);
    void checkBlobFinger(const TUIO::TuioBlob &blob);

    std::map<const TUIO::TuioCursor *, std::int32_t> m_listedCursors; // record -> its finger id
    std::set<const TUIO::TuioObject *> m_listedObjects;
    std::set<const TUIO::TuioBlob *> m_listedBlobs;
    std::size_t m_mostCursorsListed = 0;
    Profile m_frameProfile = Profile::None;
    FramePhase m_framePhase = FramePhase::Changes;
    int m_callbackCount = 0;
    std::string m_fault;
};
