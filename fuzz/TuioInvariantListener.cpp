/*
 * Follows the TUIO client's callbacks, keeping its own sets of the objects, the cursors with their
 * finger ids and the blobs it was told of, and records the first broken rule in m_fault. Every
 * add, update and remove goes through enterFrame, which tracks the current frame's profile and
 * phase, and frameCommitted resets both. An add must carry Added, an update neither Added nor
 * Removed, and a remove Removed, and each must fit the sets. checkClient, called once the packets
 * are through, compares the client's lists with these sets and checks that no frame was left open.
 */
#include "fuzz/TuioInvariantListener.h"

#include "tuio/TuioBlob.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

#include <algorithm>

using TUIO::EntityState;

void TuioInvariantListener::objectAdded(TUIO::TuioObject *object)
{
    enterFrame(Profile::Object, FramePhase::Changes, "objectAdded");
    if (object->state() != EntityState::Added)
        fail("objectAdded with a state other than Added");
    // insert gives false when the pointer is already in the set, which marks a second add.
    if (!m_listedObjects.insert(object).second)
        fail("objectAdded for an object already listed");
}

void TuioInvariantListener::objectUpdated(TUIO::TuioObject *object)
{
    enterFrame(Profile::Object, FramePhase::Changes, "objectUpdated");
    if (object->state() == EntityState::Removed || object->state() == EntityState::Added)
        fail("objectUpdated with the state Added or Removed");
    if (m_listedObjects.count(object) == 0)
        fail("objectUpdated for an object that is not listed");
}

void TuioInvariantListener::objectRemoved(TUIO::TuioObject *object)
{
    enterFrame(Profile::Object, FramePhase::Removals, "objectRemoved");
    if (object->state() != EntityState::Removed)
        fail("objectRemoved with a state other than Removed");
    // erase gives the number removed, 0 when the object was never listed.
    if (m_listedObjects.erase(object) == 0)
        fail("objectRemoved for an object that is not listed");
}

void TuioInvariantListener::cursorAdded(TUIO::TuioCursor *cursor)
{
    enterFrame(Profile::Cursor, FramePhase::Changes, "cursorAdded");
    if (cursor->state() != EntityState::Added)
        fail("cursorAdded with a state other than Added");
    const std::int32_t fingerId = cursor->fingerId();
    // Finger ids must be unique among listed cursors; the map is keyed by pointer, so its values
    // are scanned.
    const bool idTaken = std::any_of(m_listedCursors.begin(), m_listedCursors.end(),
                                     [fingerId](const auto &listed) { return listed.second == fingerId; });
    if (idTaken)
        fail("cursorAdded with the finger id of a listed cursor: " + std::to_string(fingerId));
    // emplace fails on a pointer already listed and then keeps the finger id stored before.
    if (!m_listedCursors.emplace(cursor, fingerId).second)
        fail("cursorAdded for a cursor already listed");
    // The most cursors ever listed at once bound the finger ids: if at most 3 were listed at once,
    // an id must be 0, 1 or 2.
    m_mostCursorsListed = std::max(m_mostCursorsListed, m_listedCursors.size());
    if (fingerId < 0 || static_cast<std::size_t>(fingerId) >= m_mostCursorsListed)
        fail("finger id " + std::to_string(fingerId) + " with at most " + std::to_string(m_mostCursorsListed)
             + " cursors ever listed");
}

void TuioInvariantListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    enterFrame(Profile::Cursor, FramePhase::Changes, "cursorUpdated");
    if (cursor->state() == EntityState::Removed || cursor->state() == EntityState::Added)
        fail("cursorUpdated with the state Added or Removed");
    const auto listed = m_listedCursors.find(cursor);
    // The finger id stored at the add must still match the cursor's.
    if (listed == m_listedCursors.end())
        fail("cursorUpdated for a cursor that is not listed");
    else if (listed->second != cursor->fingerId())
        fail("a listed cursor changed its finger id");
}

void TuioInvariantListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    enterFrame(Profile::Cursor, FramePhase::Removals, "cursorRemoved");
    if (cursor->state() != EntityState::Removed)
        fail("cursorRemoved with a state other than Removed");
    if (m_listedCursors.erase(cursor) == 0)
        fail("cursorRemoved for a cursor that is not listed");
}

void TuioInvariantListener::blobAdded(TUIO::TuioBlob *blob)
{
    enterFrame(Profile::Blob, FramePhase::Changes, "blobAdded");
    if (blob->state() != EntityState::Added)
        fail("blobAdded with a state other than Added");
    if (!m_listedBlobs.insert(blob).second)
        fail("blobAdded for a blob already listed");
    // A blob's finger, if it has one, must be a listed cursor; this is checked on both add and
    // update.
    checkBlobFinger(*blob);
}

void TuioInvariantListener::blobUpdated(TUIO::TuioBlob *blob)
{
    enterFrame(Profile::Blob, FramePhase::Changes, "blobUpdated");
    if (blob->state() == EntityState::Removed || blob->state() == EntityState::Added)
        fail("blobUpdated with the state Added or Removed");
    if (m_listedBlobs.count(blob) == 0)
        fail("blobUpdated for a blob that is not listed");
    checkBlobFinger(*blob);
}

void TuioInvariantListener::blobRemoved(TUIO::TuioBlob *blob)
{
    enterFrame(Profile::Blob, FramePhase::Removals, "blobRemoved");
    if (blob->state() != EntityState::Removed)
        fail("blobRemoved with a state other than Removed");
    if (m_listedBlobs.erase(blob) == 0)
        fail("blobRemoved for a blob that is not listed");
}

void TuioInvariantListener::checkBlobFinger(const TUIO::TuioBlob &blob)
{
    const std::int32_t fingerId = blob.fingerId();
    // -1 means the blob outlines no finger, so there is nothing to match.
    if (fingerId == -1)
        return;
    const bool listed = std::any_of(m_listedCursors.begin(), m_listedCursors.end(),
                                    [fingerId](const auto &cursor) { return cursor.second == fingerId; });
    if (!listed)
        fail("a blob outlines the finger " + std::to_string(fingerId) + ", which is not listed");
}

void TuioInvariantListener::frameCommitted(TUIO::TimeStamp)
{
    // Counts as a callback too, and closes the frame: the next frame may take any profile and
    // starts in the Changes phase.
    ++m_callbackCount;
    m_frameProfile = Profile::None;
    m_framePhase = FramePhase::Changes;
}

void TuioInvariantListener::checkClient(const TUIO::TuioClient &client)
{
    // A profile still set means that callbacks came after the last frameCommitted.
    if (m_frameProfile != Profile::None)
        fail("a frame's callbacks ended without frameCommitted");

    // The client hands back copies, so they are matched with the sets by count and then checked
    // one by one.
    const std::vector<TUIO::TuioCursor> cursors = client.cursors();
    if (cursors.size() != m_listedCursors.size())
        fail("the client lists " + std::to_string(cursors.size()) + " cursors, its listeners were told of "
             + std::to_string(m_listedCursors.size()));
    std::set<std::int32_t> fingerIds;
    for (const TUIO::TuioCursor &cursor : cursors) {
        if (cursor.state() == EntityState::Removed)
            fail("a listed cursor is in the Removed state");
        if (!fingerIds.insert(cursor.fingerId()).second)
            fail("two listed cursors share the finger id " + std::to_string(cursor.fingerId()));
        // The same bound as in cursorAdded: an id must be below the most cursors ever listed at
        // once.
        if (cursor.fingerId() < 0 || static_cast<std::size_t>(cursor.fingerId()) >= m_mostCursorsListed)
            fail("a listed cursor has the finger id " + std::to_string(cursor.fingerId()));
    }

    const std::vector<TUIO::TuioObject> objects = client.objects();
    if (objects.size() != m_listedObjects.size())
        fail("the client lists " + std::to_string(objects.size()) + " objects, its listeners were told of "
             + std::to_string(m_listedObjects.size()));
    for (const TUIO::TuioObject &object : objects) {
        if (object.state() == EntityState::Removed)
            fail("a listed object is in the Removed state");
    }

    const std::vector<TUIO::TuioBlob> blobs = client.blobs();
    if (blobs.size() != m_listedBlobs.size())
        fail("the client lists " + std::to_string(blobs.size()) + " blobs, its listeners were told of "
             + std::to_string(m_listedBlobs.size()));
    for (const TUIO::TuioBlob &blob : blobs) {
        if (blob.state() == EntityState::Removed)
            fail("a listed blob is in the Removed state");
    }
}

void TuioInvariantListener::enterFrame(Profile profile, FramePhase phase, const char *callback)
{
    ++m_callbackCount;
    // A frame carries one profile; a callback of another profile before frameCommitted breaks that
    // rule.
    if (m_frameProfile != Profile::None && m_frameProfile != profile)
        fail(std::string(callback) + " inside a frame of the other profile");
    // Within a frame, adds and updates come before removals; a change after a removal of the same
    // profile fails.
    if (m_frameProfile == profile && m_framePhase == FramePhase::Removals && phase == FramePhase::Changes)
        fail(std::string(callback) + " after a removal of the same frame");
    m_frameProfile = profile;
    m_framePhase = phase;
}

// Only the first fault is kept, so later checks cannot hide it.
void TuioInvariantListener::fail(const std::string &what)
{
    if (m_fault.empty())
        m_fault = what;
}
