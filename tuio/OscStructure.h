#pragma once

#include <cstddef>

namespace TUIO {

// Structural checks of received OSC bytes, made before oscpack parses them. Debian's oscpack 1.1.0 does not
// bounds-check blob arguments (a 12-byte message "/a" ",bb" with blob size 0x40000000 crashes inside its
// parser), so everything oscpack will read is checked here first. Each check returns nullptr when the bytes
// are sound, or the reason they are not.
namespace OscStructure {

// One message: size, address and type tags terminated, every argument within the message.
const char *messageFault(const char *data, std::size_t size);

// The framing of one bundle: header, time tag, and each element's size within what remains. Its elements
// are checked when they are walked, so that a bad element costs only itself or the rest of its bundle.
const char *bundleFault(const char *data, std::size_t size);

} // namespace OscStructure

} // namespace TUIO
