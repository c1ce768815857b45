/*
 * Gives each TUIO profile a specialization of ProfileRules whose static members the shared client
 * code calls to read a "set" into a FrameRecord, turn a first "set" into a pending new record,
 * fold later sets into it, test whether a listed entity would change, create and move entities,
 * and route listener callbacks. The cursor, object and blob rules are written out. The six depth
 * profiles reuse their 2D kind's rules through one partial specialization that adds z and its
 * speed, with readDepthSet reading their longer argument lists. EntityList then names the nine
 * entity types, and their count is checked against the profile count at compile time.
 */
#pragma once

#include "tuio/DepthEntity.h"
#include "tuio/FrameAssembly.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioProfile.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <cmath>
#include <memory>
#include <utility>

namespace TUIO {

// What differs between the profiles, for the client: the address, the arguments of a "set", how an entity is
// made and moved, and which listener callbacks hear of it. Everything else (frames, sources, listing) is one
// code for all.
template<typename Entity>
struct ProfileRules;

// What a "set" read from the network may not carry: a NaN or an infinity reaches every listener and poisons
// whatever sums it (the gesture scores), so the message is refused like one with a wrong argument type. One
// check serves every profile: a record leaves the fields its profile has not at 0.
inline void requireFinite(const FrameRecord &record)
{
    // Each value is paired with the reason thrown for it, and the loop stops at the first
    // non-finite one in this order: a record with a NaN x and an infinite z is refused as
    // "non-finite x".
    const std::pair<float, const char *> fields[] = {
        {record.x, "non-finite x"},
        {record.y, "non-finite y"},
        {record.angle, "non-finite angle"},
        {record.xSpeed, "non-finite x speed"},
        {record.ySpeed, "non-finite y speed"},
        {record.rotationSpeed, "non-finite rotation speed"},
        {record.motionAccel, "non-finite motion acceleration"},
        {record.rotationAccel, "non-finite rotation acceleration"},
        {record.width, "non-finite width"},
        {record.height, "non-finite height"},
        {record.area, "non-finite area"},
        {record.z, "non-finite z"},
        {record.zSpeed, "non-finite z speed"},
    };
    for (const auto &[value, reason] : fields) {
        if (!std::isfinite(value))
            throw osc::Exception(reason);
    }
}

template<>
struct ProfileRules<TuioCursor>
{
    static constexpr TuioProfile profile = TuioProfile::Cursor2D;
    static constexpr const char *address = addressOf(profile);

    // Reads in the wire order of a 2D cursor set: session id, x, y, x speed, y speed, motion
    // acceleration. oscpack's stream throws when an argument is missing or has another type, so
    // only a well-typed message reaches requireFinite.
    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        arguments >> record.sessionId >> record.x >> record.y >> record.xSpeed >> record.ySpeed >> record.motionAccel;
        requireFinite(record);
        return record;
    }
    // A new cursor starts still: the speeds of its first "set" are not used.
    static FrameRecord fresh(const FrameRecord &set)
    {
        // The aggregate order is kind, session id, symbol id, x, y. A cursor has no symbol, so
        // that field is 0, and every field after y keeps FrameRecord's default.
        return FrameRecord{FrameRecord::Kind::New, set.sessionId, 0, set.x, set.y};
    }
    // Folds a later set into a record that is not yet an entity. Only the position is taken, so
    // the record stays New and still.
    static void renew(FrameRecord &pending, const FrameRecord &set)
    {
        pending.x = set.x;
        pending.y = set.y;
    }
    static bool unchanged(const TuioCursor &listed, const FrameRecord &set)
    {
        // Compares exactly each value this profile sends, and any difference at all counts as a
        // change. The session id is not compared.
        return set.x == listed.x() && set.y == listed.y() && set.xSpeed == listed.xSpeed()
               && set.ySpeed == listed.ySpeed() && set.motionAccel == listed.motionAccel();
    }
    // Only cursors use fingerId; the object and blob rules take it so that every profile has one
    // signature.
    static std::unique_ptr<TuioCursor> make(TimeStamp time, const FrameRecord &record, std::int32_t fingerId)
    {
        return std::make_unique<TuioCursor>(time, record.sessionId, record.x, record.y, fingerId);
    }
    // moveTo passes the position alone, while setMotion also passes the speeds and accelerations
    // that were sent. Which one the shared code calls decides whether the received speeds are
    // used.
    static void moveTo(TuioCursor &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.moveTo(time, record.x, record.y);
    }
    static void setMotion(TuioCursor &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.setMotion(time, record.x, record.y, record.xSpeed, record.ySpeed, record.motionAccel);
    }
    // These three route each profile to its own listener callbacks, so the shared code never names
    // cursor, object or blob.
    static void added(TuioListener *listener, TuioCursor *cursor) { listener->cursorAdded(cursor); }
    static void updated(TuioListener *listener, TuioCursor *cursor) { listener->cursorUpdated(cursor); }
    static void removed(TuioListener *listener, TuioCursor *cursor) { listener->cursorRemoved(cursor); }
};

template<>
struct ProfileRules<TuioObject>
{
    static constexpr TuioProfile profile = TuioProfile::Object2D;
    static constexpr const char *address = addressOf(profile);

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        // Object wire order: session id, symbol id, x, y, angle, then x and y speed, rotation
        // speed, motion acceleration and rotation acceleration.
        arguments >> record.sessionId >> record.symbolId >> record.x >> record.y >> record.angle >> record.xSpeed
            >> record.ySpeed >> record.rotationSpeed >> record.motionAccel >> record.rotationAccel;
        requireFinite(record);
        return record;
    }
    static FrameRecord fresh(const FrameRecord &set)
    {
        // Unlike a cursor, a new object keeps its symbol id and angle from the first set. Its
        // speeds stay at their defaults.
        return FrameRecord{FrameRecord::Kind::New, set.sessionId, set.symbolId, set.x, set.y, set.angle};
    }
    static void renew(FrameRecord &pending, const FrameRecord &set)
    {
        // The symbol id is renewed too, so a pending record takes the newest symbol sent for it.
        pending.symbolId = set.symbolId;
        pending.x = set.x;
        pending.y = set.y;
        pending.angle = set.angle;
    }
    static bool unchanged(const TuioObject &listed, const FrameRecord &set)
    {
        return set.x == listed.x() && set.y == listed.y() && set.angle == listed.angle()
               && set.xSpeed == listed.xSpeed() && set.ySpeed == listed.ySpeed()
               && set.rotationSpeed == listed.rotationSpeed() && set.motionAccel == listed.motionAccel()
               && set.rotationAccel == listed.rotationAccel();
    }
    static std::unique_ptr<TuioObject> make(TimeStamp time, const FrameRecord &record, std::int32_t /*fingerId*/)
    {
        return std::make_unique<TuioObject>(time, record.sessionId, record.x, record.y, record.symbolId, record.angle);
    }
    static void moveTo(TuioObject &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.moveTo(time, record.x, record.y, record.angle);
    }
    static void setMotion(TuioObject &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.setMotion(time, record.x, record.y, record.angle, record.xSpeed, record.ySpeed, record.rotationSpeed,
                         record.motionAccel, record.rotationAccel);
    }
    static void added(TuioListener *listener, TuioObject *object) { listener->objectAdded(object); }
    static void updated(TuioListener *listener, TuioObject *object) { listener->objectUpdated(object); }
    static void removed(TuioListener *listener, TuioObject *object) { listener->objectRemoved(object); }
};

template<>
struct ProfileRules<TuioBlob>
{
    static constexpr TuioProfile profile = TuioProfile::Blob2D;
    static constexpr const char *address = addressOf(profile);

    // Gathers the four shape values in TuioBlob::Shape's order, so that make, moveTo and setMotion
    // can pass the shape as one value.
    static TuioBlob::Shape shapeOf(const FrameRecord &record)
    {
        return {record.angle, record.width, record.height, record.area};
    }
    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        // The blob wire order puts the shape (angle, width, height, area) between the position and
        // the speeds.
        arguments >> record.sessionId >> record.x >> record.y >> record.angle >> record.width >> record.height
            >> record.area >> record.xSpeed >> record.ySpeed >> record.rotationSpeed >> record.motionAccel
            >> record.rotationAccel;
        requireFinite(record);
        return record;
    }
    // A new blob starts still, with its shape.
    static FrameRecord fresh(const FrameRecord &set)
    {
        FrameRecord record{FrameRecord::Kind::New, set.sessionId, 0, set.x, set.y, set.angle};
        record.width = set.width;
        record.height = set.height;
        record.area = set.area;
        return record;
    }
    // Rebuilding from fresh keeps the record New and replaces the position, the angle and the
    // whole shape at once.
    static void renew(FrameRecord &pending, const FrameRecord &set) { pending = fresh(set); }
    static bool unchanged(const TuioBlob &listed, const FrameRecord &set)
    {
        return set.x == listed.x() && set.y == listed.y() && set.angle == listed.angle()
               && set.width == listed.width() && set.height == listed.height() && set.area == listed.area()
               && set.xSpeed == listed.xSpeed() && set.ySpeed == listed.ySpeed()
               && set.rotationSpeed == listed.rotationSpeed() && set.motionAccel == listed.motionAccel()
               && set.rotationAccel == listed.rotationAccel();
    }
    static std::unique_ptr<TuioBlob> make(TimeStamp time, const FrameRecord &record, std::int32_t /*fingerId*/)
    {
        return std::make_unique<TuioBlob>(time, record.sessionId, record.x, record.y, shapeOf(record));
    }
    static void moveTo(TuioBlob &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.moveTo(time, record.x, record.y, shapeOf(record));
    }
    static void setMotion(TuioBlob &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.setMotion(time, record.x, record.y, shapeOf(record), record.xSpeed, record.ySpeed, record.rotationSpeed,
                         record.motionAccel, record.rotationAccel);
    }
    static void added(TuioListener *listener, TuioBlob *blob) { listener->blobAdded(blob); }
    static void updated(TuioListener *listener, TuioBlob *blob) { listener->blobUpdated(blob); }
    static void removed(TuioListener *listener, TuioBlob *blob) { listener->blobRemoved(blob); }
};

// The arguments of a 2.5D or 3D "set", after the session id: what the 2D kind has goes into the record, the
// rest (the angles and rotation speeds about the other axes, depth, volume) is read, checked and not kept.
// Where a 3D blob has no area, its footprint is its width times its height.
template<TuioProfile Profile>
FrameRecord readDepthSet(osc::ReceivedMessageArgumentStream &arguments)
{
    FrameRecord record;
    // These are zeroed so that the finiteness loop after the branches passes for the profiles that
    // never read into them.
    float unkept[4] = {};
    arguments >> record.sessionId;
    // Both cursor depth profiles send the same arguments: x, y, z, their three speeds and motion
    // acceleration.
    if constexpr (Profile == TuioProfile::Cursor25D || Profile == TuioProfile::Cursor3D) {
        arguments >> record.x >> record.y >> record.z >> record.xSpeed >> record.ySpeed >> record.zSpeed
            >> record.motionAccel;
    } else if constexpr (Profile == TuioProfile::Object25D) {
        arguments >> record.symbolId >> record.x >> record.y >> record.z >> record.angle >> record.xSpeed
            >> record.ySpeed >> record.zSpeed >> record.rotationSpeed >> record.motionAccel >> record.rotationAccel;
    } else if constexpr (Profile == TuioProfile::Object3D) {
        // The two unkept angles follow angle, and the two unkept rotation speeds follow rotation
        // speed. Reading them keeps the stream aligned for the fields that come after them.
        arguments >> record.symbolId >> record.x >> record.y >> record.z >> record.angle >> unkept[0] >> unkept[1]
            >> record.xSpeed >> record.ySpeed >> record.zSpeed >> record.rotationSpeed >> unkept[2] >> unkept[3]
            >> record.motionAccel >> record.rotationAccel;
    } else if constexpr (Profile == TuioProfile::Blob25D) {
        // This list matches the 2D blob's, with z after y and z speed after y speed.
        arguments >> record.x >> record.y >> record.z >> record.angle >> record.width >> record.height >> record.area
            >> record.xSpeed >> record.ySpeed >> record.zSpeed >> record.rotationSpeed >> record.motionAccel
            >> record.rotationAccel;
    } else {
        // Only Blob3D reaches this branch; any other profile without a branch fails to compile
        // here.
        static_assert(Profile == TuioProfile::Blob3D, "a depth profile without its arguments");
        float depth = 0.0F;
        float volume = 0.0F;
        arguments >> record.x >> record.y >> record.z >> record.angle >> unkept[0] >> unkept[1] >> record.width
            >> record.height >> depth >> volume >> record.xSpeed >> record.ySpeed >> record.zSpeed
            >> record.rotationSpeed >> unkept[2] >> unkept[3] >> record.motionAccel >> record.rotationAccel;
        // Depth and volume are kept in no field, so they are checked here rather than by
        // requireFinite.
        if (!std::isfinite(depth) || !std::isfinite(volume))
            throw osc::Exception("non-finite size");
        // Example: width 0.2 and height 0.5 give area 0.1. A product of finite floats can still
        // overflow: width and height of 1e30 give infinity, which requireFinite below refuses as a
        // non-finite area.
        record.area = record.width * record.height;
    }
    // This check runs before requireFinite, so a non-finite unkept value is reported ahead of any
    // kept field.
    for (const float value : unkept) {
        if (!std::isfinite(value))
            throw osc::Exception("non-finite angle");
    }
    requireFinite(record);
    return record;
}

// A 2.5D or 3D profile: the rules of its 2D kind, with z carried along.
template<TuioProfile Profile, typename Base>
struct ProfileRules<DepthEntity<Profile, Base>> : ProfileRules<Base>
{
    using Entity = DepthEntity<Profile, Base>;
    using Flat = ProfileRules<Base>;
    // profile and address are declared again because the inherited ones would name the 2D kind.
    // added, updated and removed are not redeclared, so the 2D kind's callbacks serve.
    static constexpr TuioProfile profile = Profile;
    static constexpr const char *address = addressOf(profile);

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments) { return readDepthSet<Profile>(arguments); }
    static FrameRecord fresh(const FrameRecord &set)
    {
        // The z position is taken, but z speed keeps its default, so a new depth entity also
        // starts still along z.
        FrameRecord record = Flat::fresh(set);
        record.z = set.z;
        return record;
    }
    static void renew(FrameRecord &pending, const FrameRecord &set)
    {
        Flat::renew(pending, set);
        pending.z = set.z;
    }
    // Both z and z speed must match, in addition to every 2D value.
    static bool unchanged(const Entity &listed, const FrameRecord &set)
    {
        return Flat::unchanged(listed, set) && set.z == listed.z() && set.zSpeed == listed.zSpeed();
    }
    static std::unique_ptr<Entity> make(TimeStamp time, const FrameRecord &record, std::int32_t fingerId)
    {
        // Flat::make builds the 2D entity, which is dereferenced to construct the depth entity.
        // Its unique_ptr destroys it at the end of the statement.
        return std::make_unique<Entity>(*Flat::make(time, record, fingerId), record.z, record.zSpeed);
    }
    static void moveTo(Entity &listed, TimeStamp time, const FrameRecord &record)
    {
        // Unlike the flat moveTo, which is given no speeds, this also sets z speed from the
        // record.
        Flat::moveTo(listed, time, record);
        listed.setDepth(record.z, record.zSpeed);
    }
    static void setMotion(Entity &listed, TimeStamp time, const FrameRecord &record)
    {
        Flat::setMotion(listed, time, record);
        listed.setDepth(record.z, record.zSpeed);
    }
};

using TuioCursor25D = DepthEntity<TuioProfile::Cursor25D, TuioCursor>;
using TuioCursor3D = DepthEntity<TuioProfile::Cursor3D, TuioCursor>;
using TuioObject25D = DepthEntity<TuioProfile::Object25D, TuioObject>;
using TuioObject3D = DepthEntity<TuioProfile::Object3D, TuioObject>;
using TuioBlob25D = DepthEntity<TuioProfile::Blob25D, TuioBlob>;
using TuioBlob3D = DepthEntity<TuioProfile::Blob3D, TuioBlob>;

} // namespace TUIO

namespace TUIO {

// The profiles the client reads, one row each, in TuioProfile's order: a new profile is its entity type, its
// ProfileRules above, its row here and its TuioProfile. The decoder's address table and the session's entity
// tables are made from this list.
template<typename... Entities>
struct EntityList
{
    // Counts the rows: nine for TuioEntities.
    static constexpr std::size_t size = sizeof...(Entities);
};
using TuioEntities = EntityList<TuioCursor, TuioObject, TuioBlob, TuioCursor25D, TuioCursor3D, TuioObject25D,
                                TuioObject3D, TuioBlob25D, TuioBlob3D>;
// Only the number of rows is compared with tuioProfileCount.
static_assert(TuioEntities::size == tuioProfileCount, "a profile without its row, or a row without its profile");

} // namespace TUIO
