#pragma once

#include <cstddef>

namespace TUIO {

// The TUIO 1.1 profiles this program speaks. The 2.5D and 3D ones are their 2D kinds with a height or depth.
enum class TuioProfile { Cursor2D, Object2D, Blob2D, Cursor25D, Cursor3D, Object25D, Object3D, Blob25D, Blob3D };

constexpr std::size_t tuioProfileCount = 9;

// The profiles whose entities are fingers: drawn and recognised by x and y, whatever else they carry.
constexpr bool isCursorProfile(TuioProfile profile)
{
    return profile == TuioProfile::Cursor2D || profile == TuioProfile::Cursor25D || profile == TuioProfile::Cursor3D;
}

// The OSC address of profile's messages.
constexpr const char *addressOf(TuioProfile profile)
{
    switch (profile) {
    case TuioProfile::Cursor2D:
        return "/tuio/2Dcur";
    case TuioProfile::Object2D:
        return "/tuio/2Dobj";
    case TuioProfile::Blob2D:
        return "/tuio/2Dblb";
    case TuioProfile::Cursor25D:
        return "/tuio/25Dcur";
    case TuioProfile::Cursor3D:
        return "/tuio/3Dcur";
    case TuioProfile::Object25D:
        return "/tuio/25Dobj";
    case TuioProfile::Object3D:
        return "/tuio/3Dobj";
    case TuioProfile::Blob25D:
        return "/tuio/25Dblb";
    case TuioProfile::Blob3D:
        return "/tuio/3Dblb";
    }
    return "";
}

} // namespace TUIO
