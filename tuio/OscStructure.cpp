#include "tuio/OscStructure.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace TUIO::OscStructure {

namespace {

constexpr std::size_t alignmentBytes = 4;
constexpr std::size_t int32Bytes = 4;
constexpr std::size_t int64Bytes = 8;
constexpr char bundleTag[] = "#bundle"; // with its terminating NUL: 8 bytes
constexpr std::size_t bundleTagBytes = sizeof(bundleTag);
constexpr std::size_t timeTagBytes = 8;
constexpr std::size_t bundleHeaderBytes = bundleTagBytes + timeTagBytes;

std::size_t roundUp4(std::size_t n)
{
    return (n + alignmentBytes - 1) & ~(alignmentBytes - 1);
}

// OSC sizes are big-endian.
std::uint32_t readUInt32(const char *p)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < int32Bytes; ++i)
        value = (value << CHAR_BIT) | static_cast<unsigned char>(p[i]);
    return value;
}

// Bytes taken by the padded, NUL-terminated string at data[offset], or 0 when it runs past the end or its
// padding is not all NUL. oscpack finds a string's end by the last byte of each group of four alone, so
// with other padding it would read the string on past its NUL, and past the end of the datagram.
std::size_t paddedStringBytes(const char *data, std::size_t size, std::size_t offset)
{
    const void *nul = std::memchr(data + offset, '\0', size - offset);
    if (!nul)
        return 0;
    const auto length = static_cast<std::size_t>(static_cast<const char *>(nul) - (data + offset));
    const std::size_t bytes = roundUp4(length + 1);
    if (bytes > size - offset)
        return 0;
    const char *padding = data + offset + length;
    return std::all_of(padding, data + offset + bytes, [](char c) { return c == '\0'; }) ? bytes : 0;
}

// The argument of type tag tag at data[offset]: its size in bytes, or nullptr and the reason.
const char *argumentFault(char tag, const char *data, std::size_t size, std::size_t offset, std::size_t &bytes)
{
    const std::size_t remaining = size - offset;
    switch (tag) {
    case 'i': // int32
    case 'f': // float
    case 'c': // char
    case 'r': // RGBA colour
    case 'm': // MIDI message
        bytes = int32Bytes;
        break;
    case 'h': // int64
    case 't': // time tag
    case 'd': // double
        bytes = int64Bytes;
        break;
    case 's': // string
    case 'S': // symbol
        if (remaining == 0)
            return "arguments exceed message size";
        bytes = paddedStringBytes(data, size, offset);
        return bytes == 0 ? "unterminated string argument" : nullptr;
    case 'b': { // blob: a size, then that many bytes padded to four
        if (remaining < int32Bytes)
            return "arguments exceed message size";
        const std::size_t blobBytes = roundUp4(readUInt32(data + offset));
        if (blobBytes > remaining - int32Bytes)
            return "blob argument exceeds message size";
        bytes = int32Bytes + blobBytes;
        return nullptr;
    }
    case 'T': // true
    case 'F': // false
    case 'N': // nil
    case 'I': // infinitum
    case '[': // array begin
    case ']': // array end
        bytes = 0;
        break;
    default:
        return "unknown type tag";
    }
    return bytes <= remaining ? nullptr : "arguments exceed message size";
}

} // namespace

const char *messageFault(const char *data, std::size_t size)
{
    if (size == 0)
        return "empty message";
    if (size % alignmentBytes != 0)
        return "message size is not a multiple of four";

    const std::size_t addressBytes = paddedStringBytes(data, size, 0);
    if (addressBytes == 0)
        return "unterminated address pattern";

    std::size_t offset = addressBytes;
    // An address alone: OSC 1.0 asks receivers to take a message without type tags as one without arguments.
    if (offset == size)
        return nullptr;
    if (data[offset] != ',')
        return "type tags not present";

    const std::size_t typeTagBytes = paddedStringBytes(data, size, offset);
    if (typeTagBytes == 0)
        return "unterminated type tags";

    const char *tag = data + offset + 1; // past the ','
    offset += typeTagBytes;
    int arrayDepth = 0;
    for (; *tag != '\0'; ++tag) {
        std::size_t bytes = 0;
        if (const char *fault = argumentFault(*tag, data, size, offset, bytes))
            return fault;
        if (*tag == '[')
            ++arrayDepth;
        if (*tag == ']' && --arrayDepth < 0)
            return "array end without array begin";
        offset += bytes;
    }
    return arrayDepth == 0 ? nullptr : "array not terminated";
}

const char *bundleFault(const char *data, std::size_t size)
{
    if (size < bundleHeaderBytes)
        return "packet too short for bundle";
    if (size % alignmentBytes != 0)
        return "bundle size is not a multiple of four";
    if (std::memcmp(data, bundleTag, bundleTagBytes) != 0)
        return "bad bundle address pattern";

    // Sizes and offsets are multiples of four, so a remaining byte means room for a whole size field.
    for (std::size_t offset = bundleHeaderBytes; offset < size;) {
        const std::size_t elementBytes = readUInt32(data + offset);
        offset += int32Bytes;
        if (elementBytes % alignmentBytes != 0)
            return "bundle element size is not a multiple of four";
        if (elementBytes > size - offset)
            return "bundle element exceeds bundle size";
        offset += elementBytes;
    }
    return nullptr;
}

} // namespace TUIO::OscStructure
