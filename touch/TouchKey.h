#pragma once

#include <cstdint>
#include <string>

// A contact as its tracker names it: the source (its TUIO 1.1 name, or its sender's address:port) and the
// session id, which is unique only within that source. Cursors, blobs and objects of one source keep their
// session ids apart by profile, so a finger and its blob share a key.
struct TouchKey
{
    std::string source;
    std::int32_t sessionId = 0;

    friend bool operator==(const TouchKey &, const TouchKey &) = default;
};
