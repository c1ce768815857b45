#pragma once

#include <cstddef>

namespace TUIO {

// The TUIO 1.1 profiles this program speaks.
enum class TuioProfile { Cursor2D, Object2D, Blob2D };

constexpr std::size_t tuioProfileCount = 3;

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
    }
    return "";
}

} // namespace TUIO
