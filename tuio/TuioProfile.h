#pragma once

#include <cstddef>

namespace TUIO {

// The TUIO 1.1 profiles this program speaks.
enum class TuioProfile { Cursor2D, Object2D };

constexpr std::size_t tuioProfileCount = 2;

} // namespace TUIO
