// Writes the seed corpus of the fuzz targets into <corpus>/tuio, <corpus>/recording, <corpus>/gestures,
// <corpus>/captures and <corpus>/trackerfiles:
//     fuzz-seeds fuzz/corpus
// The seeds are kept in the repository; run this only to write them anew.
#include "datagram/TuioRecording.h"
#include "tools/PacketCaptureWriter.h"
#include "tuio/TuioFrameWriter.h"

#include <pcap/pcap.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <iostream>
#include <string>
#include <vector>

namespace {

using TUIO::TuioFrameWriter;
using TUIO::TuioProfile;

// cap_many_sets writes cursor ids 1 through this count into a single bundle.
constexpr int beyondRecordCap = 1100;       // sets in one frame, more than the client keeps
// bad_nested_too_deep wraps one alive message in this many bundles.
constexpr int deeperThanBundleLimit = 17;
constexpr TuioProfile cursors = TuioProfile::Cursor2D;
constexpr TuioProfile objects = TuioProfile::Object2D;
constexpr TuioProfile blobs = TuioProfile::Blob2D;
// Addresses for messages streamed by hand, which skip the writer's typed calls so their arguments
// can be wrong.
const char *const cursorAddress = TuioFrameWriter::address(cursors);
const char *const objectAddress = TuioFrameWriter::address(objects);
const char *const blobAddress = TuioFrameWriter::address(blobs);

using Bytes = std::vector<std::uint8_t>;
using Writer = std::function<void(TuioFrameWriter &)>;

// One datagram; write adds bundles and messages to it.
Bytes encode(const Writer &write)
{
    // The callback writes into a fresh writer; its whole buffer is then copied out as one
    // datagram.
    TuioFrameWriter writer;
    write(writer);
    return Bytes(writer.data(), writer.data() + writer.size());
}

// A cursor frame as a nested bundle: sets of (id, x, y[, x speed, y speed]), the alive list, the frame number.
void cursorFrame(TuioFrameWriter &w, const std::vector<std::vector<float>> &sets,
                 std::initializer_list<std::int32_t> aliveIds, int frame)
{
    // Each set needs at least three values, since indexes 0 to 2 are read unconditionally; missing
    // speeds become 0. For example, {2, 0.8, 0.9, 0.5, -0.5} gives speeds 0.5 and -0.5, while {1,
    // 0.1, 0.1} gives 0 and 0. The id is cast from the float.
    w.beginBundle().alive(cursors, aliveIds);
    for (const auto &set : sets)
        w.cursorSet(static_cast<int>(set[0]), set[1], set[2], set.size() > 3 ? set[3] : 0.0F,
                    set.size() > 4 ? set[4] : 0.0F);
    w.fseq(cursors, frame).endBundle();
}

// Raw OSC pieces, for datagrams no encoder writes.
void appendString(Bytes &bytes, const std::string &text)
{
    // OSC strings end in at least one NUL and are padded to a multiple of four. The do-while
    // always adds a first NUL: "/a" becomes 4 bytes, "#bundle" 8 and "" four NULs.
    bytes.insert(bytes.end(), text.begin(), text.end());
    do
        bytes.push_back(0);
    while (bytes.size() % 4 != 0);
}

void appendInt(Bytes &bytes, std::uint32_t value)
{
    // Most significant byte first, so 0x40000000 is written as 40 00 00 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes a bundle tag (8 bytes) and a time tag of 0 and 1 (8 bytes), then each element after its
// 4-byte size. The first element's size therefore starts at offset 16.
Bytes bundleOf(const std::vector<Bytes> &elements)
{
    Bytes bytes;
    appendString(bytes, "#bundle");
    appendInt(bytes, 0);
    // A time tag of 1 is the OSC value for "immediately".
    appendInt(bytes, 1);
    for (const Bytes &element : elements) {
        appendInt(bytes, static_cast<std::uint32_t>(element.size()));
        bytes.insert(bytes.end(), element.begin(), element.end());
    }
    return bytes;
}

// Arguments are appended as given, with no check against the tags, so seeds can carry tags and
// data that disagree.
Bytes rawMessage(const std::string &address, const std::string &tags, const std::vector<Bytes> &arguments)
{
    Bytes bytes;
    appendString(bytes, address);
    appendString(bytes, tags);
    for (const Bytes &argument : arguments)
        bytes.insert(bytes.end(), argument.begin(), argument.end());
    return bytes;
}

Bytes stringArg(const std::string &text)
{
    Bytes bytes;
    appendString(bytes, text);
    return bytes;
}

Bytes intArg(std::uint32_t value)
{
    Bytes bytes;
    appendInt(bytes, value);
    return bytes;
}

// Each pair is a seed name and one datagram for the TUIO client.
std::vector<std::pair<std::string, Bytes>> tuioSeeds()
{
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("cursor_frame", encode([](TuioFrameWriter &w) {
        w.beginBundle().alive(cursors, {5}).cursorSet(5, 0.25F, 0.5F).fseq(cursors, 1).endBundle();
    }));
    // Four frames in one outer bundle. Two cursors appear, both move (the second with speeds),
    // cursor 1 leaves the alive list, and an empty alive list removes the rest.
    seeds.emplace_back("cursor_lifecycle", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        cursorFrame(w, {{1, 0.1F, 0.1F}, {2, 0.9F, 0.9F}}, {1, 2}, 1);
        cursorFrame(w, {{1, 0.2F, 0.1F}, {2, 0.8F, 0.9F, 0.5F, -0.5F}}, {1, 2}, 2);
        cursorFrame(w, {{2, 0.7F, 0.9F}}, {2}, 3);
        cursorFrame(w, {}, {}, 4);
        w.endBundle();
    }));
    // Four cursors, then two of them leave, then three join while 10 and 13 stay. The last frame
    // keeps only 10 and 14, so finger ids are freed and taken again across frames.
    seeds.emplace_back("finger_ids", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        cursorFrame(w, {{10, 0.1F, 0.5F}, {11, 0.3F, 0.5F}, {12, 0.5F, 0.5F}, {13, 0.7F, 0.5F}},
                    {10, 11, 12, 13}, 1);
        cursorFrame(w, {}, {10, 13}, 2);
        cursorFrame(w, {{14, 0.52F, 0.5F}, {15, 0.3F, 0.5F}, {16, 0.9F, 0.9F}}, {10, 13, 14, 15, 16}, 3);
        cursorFrame(w, {}, {10, 14}, 4);
        w.endBundle();
    }));
    // The same session id is set twice in one frame, then once more in the next.
    seeds.emplace_back("duplicate_session", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        cursorFrame(w, {{8, 0.1F, 0.1F}, {8, 0.2F, 0.2F}}, {8}, 1);
        cursorFrame(w, {{8, 0.3F, 0.3F}}, {8}, 2);
        w.endBundle();
    }));
    // Frame numbers fall, repeat, reach zero and go negative, and the last frame switches to a new
    // session id.
    seeds.emplace_back("frame_numbers", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        cursorFrame(w, {{1, 0.5F, 0.5F}}, {1}, 200);
        cursorFrame(w, {{1, 0.6F, 0.5F}}, {1}, 150);
        cursorFrame(w, {{1, 0.7F, 0.5F}}, {1}, 50);
        cursorFrame(w, {{1, 0.8F, 0.5F}}, {1}, 50);
        cursorFrame(w, {{1, 0.9F, 0.5F}}, {1}, 0);
        cursorFrame(w, {{2, 0.9F, 0.5F}}, {2}, -1);
        w.endBundle();
    }));
    // The second frame uses the longer object set, with five more values after the angle. The
    // third frame drops object 3 only by leaving it out of the alive list.
    seeds.emplace_back("object_lifecycle", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        w.beginBundle()
            .alive(objects, {3, 4})
            .objectSet(3, 12, 0.5F, 0.5F, 1.0F)
            .objectSet(4, 7, 0.2F, 0.2F, 0.0F)
            .fseq(objects, 1)
            .endBundle();
        w.beginBundle()
            .alive(objects, {3, 4})
            .objectSet(3, 12, 0.6F, 0.5F, 1.5F, 0.0F, 0.0F, 0.0F, 0.0F, 2.0F)
            .objectSet(4, 7, 0.2F, 0.3F, 6.2F, 0.1F, 0.2F, 0.3F, -1.0F, 0.5F)
            .fseq(objects, 2)
            .endBundle();
        w.beginBundle().alive(objects, {4}).fseq(objects, 3).endBundle();
        w.endBundle();
    }));
    // One bundle carries a cursor frame and an object frame, each with its own fseq and the same
    // frame number.
    seeds.emplace_back("both_profiles", encode([](TuioFrameWriter &w) {
        w.beginBundle()
            .alive(cursors, {1})
            .cursorSet(1, 0.5F, 0.5F)
            .fseq(cursors, 7)
            .alive(objects, {2})
            .objectSet(2, 1, 0.4F, 0.4F, 0.3F)
            .fseq(objects, 7)
            .endBundle();
    }));
    // Blob sets in the short form of seven values and the long form of twelve; the third frame
    // removes blob 3 by omission.
    seeds.emplace_back("blob_lifecycle", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        w.beginBundle()
            .alive(blobs, {3, 4})
            .blobSet(3, 0.5F, 0.5F, 1.0F, 0.1F, 0.2F, 0.015F)
            .blobSet(4, 0.2F, 0.2F, 0.0F, 0.05F, 0.05F, 0.002F)
            .fseq(blobs, 1)
            .endBundle();
        w.beginBundle()
            .alive(blobs, {3, 4})
            .blobSet(3, 0.6F, 0.5F, 1.5F, 0.12F, 0.2F, 0.018F, 0.0F, 0.0F, 0.0F, 0.0F, 2.0F)
            .blobSet(4, 0.2F, 0.3F, 6.2F, 0.05F, 0.06F, 0.0023F, 0.1F, 0.2F, 0.3F, -1.0F, 0.5F)
            .fseq(blobs, 2)
            .endBundle();
        w.beginBundle().alive(blobs, {4}).fseq(blobs, 3).endBundle();
        w.endBundle();
    }));
    // A tracker that sends a cursor and a blob for one contact, the blob first in one frame and after in the next.
    seeds.emplace_back("blob_with_finger", encode([](TuioFrameWriter &w) {
        // Ends with empty alive lists for both profiles, so the cursor and blob both leave in
        // frame 3.
        w.beginBundle()
            .alive(blobs, {6})
            .blobSet(6, 0.4F, 0.4F, 0.3F, 0.03F, 0.04F, 0.001F)
            .fseq(blobs, 1)
            .alive(cursors, {6})
            .cursorSet(6, 0.4F, 0.4F)
            .fseq(cursors, 1)
            .alive(cursors, {6})
            .cursorSet(6, 0.45F, 0.4F)
            .fseq(cursors, 2)
            .alive(blobs, {6})
            .blobSet(6, 0.45F, 0.4F, 0.3F, 0.03F, 0.04F, 0.001F)
            .fseq(blobs, 2)
            .alive(cursors, {})
            .fseq(cursors, 3)
            .alive(blobs, {})
            .fseq(blobs, 3)
            .endBundle();
    }));
    // The frame's alive is in the innermost of three bundles, its set in the middle one and its
    // fseq in the outermost.
    seeds.emplace_back("nested_bundles", encode([](TuioFrameWriter &w) {
        w.beginBundle().beginBundle().beginBundle().alive(cursors, {1}).endBundle();
        w.cursorSet(1, 0.5F, 0.5F).endBundle();
        w.fseq(cursors, 1).endBundle();
    }));
    // A set and an fseq sent bare, outside any bundle and without an alive list.
    seeds.emplace_back("single_set_message", encode([](TuioFrameWriter &w) { w.cursorSet(9, 0.3F, 0.3F); }));
    seeds.emplace_back("single_fseq_message", encode([](TuioFrameWriter &w) { w.fseq(cursors, 3); }));
    // A source message, a set on /tuio/2Dblb with only one int, and an alive with no ids on the
    // lower-case /tuio/2dcur.
    seeds.emplace_back("other_commands", encode([](TuioFrameWriter &w) {
        w.beginBundle().source(cursors, "fuzz@host");
        w.stream() << osc::BeginMessage("/tuio/2Dblb") << "set" << 1 << osc::EndMessage;
        w.stream() << osc::BeginMessage("/tuio/2dcur") << "alive" << osc::EndMessage;
        w.fseq(cursors, 1).endBundle();
    }));

    // A well-formed element, placed beside broken ones so the parser has something valid to reach.
    const Bytes cursorAliveMessage = encode([](TuioFrameWriter &w) { w.alive(cursors, {1}); });
    seeds.emplace_back("bad_short_bundle", Bytes{'#', 'b', 'u', 'n'});
    seeds.emplace_back("bad_empty", Bytes{});
    // Offset 16 is the first element's size field, so offset 19 is its low byte.
    Bytes oversizedElement = bundleOf({cursorAliveMessage});
    oversizedElement[16 + 3] += 64; // the element's size now runs past the datagram
    seeds.emplace_back("bad_element_size", oversizedElement);
    Bytes negativeElement = bundleOf({cursorAliveMessage});
    // Setting the size's top byte to 0xFF makes it negative when read as a signed 32-bit value.
    negativeElement[16] = 0xFF;
    seeds.emplace_back("bad_negative_element_size", negativeElement);
    // A nested element holding only the bundle tag with no time tag, placed between a valid alive
    // and a valid fseq.
    Bytes brokenNested = bundleOf({Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0}});
    seeds.emplace_back("bad_nested_bundle",
                       bundleOf({cursorAliveMessage, brokenNested, encode([](TuioFrameWriter &w) { w.fseq(cursors, 1); })}));
    // An alive list with a float among its ints.
    seeds.emplace_back("bad_alive_float", encode([](TuioFrameWriter &w) {
        w.stream() << osc::BeginMessage(cursorAddress) << "alive" << 1 << 2.5F << 3 << osc::EndMessage;
    }));
    seeds.emplace_back("bad_fseq_missing", encode([](TuioFrameWriter &w) {
        w.stream() << osc::BeginMessage(cursorAddress) << "fseq" << osc::EndMessage;
    }));
    // An object set with three values, where objectSet writes at least five.
    seeds.emplace_back("bad_set_short", encode([](TuioFrameWriter &w) {
        w.stream() << osc::BeginMessage(objectAddress) << "set" << 1 << 2 << 0.5F << osc::EndMessage;
    }));
    // A blob set with four values, where blobSet writes at least seven.
    seeds.emplace_back("bad_blob_set_short", encode([](TuioFrameWriter &w) {
        w.stream() << osc::BeginMessage(blobAddress) << "set" << 1 << 0.5F << 0.5F << 0.0F << osc::EndMessage;
    }));
    // A cursor set whose session id is a float.
    seeds.emplace_back("bad_set_types", encode([](TuioFrameWriter &w) {
        w.stream() << osc::BeginMessage(cursorAddress) << "set" << 1.0F << 0.5F << 0.5F << 0 << 0 << 0 << osc::EndMessage;
    }));
    // The first argument is an int instead of a command string.
    seeds.emplace_back("bad_command_int", encode([](TuioFrameWriter &w) {
        w.stream() << osc::BeginMessage(cursorAddress) << 42 << osc::EndMessage;
    }));
    // The first blob claims 0x40000000 bytes (1 GiB) with nothing after it, and the second blob
    // has no size at all.
    seeds.emplace_back("bad_blob_size", rawMessage("/a", ",bb", {intArg(0x40000000U)}));
    // An empty tag string is written as four NULs, so there is no leading comma.
    seeds.emplace_back("bad_no_type_tags", rawMessage(cursorAddress, "", {}));
    // Eight bytes of address with no NUL anywhere.
    seeds.emplace_back("bad_unterminated_address", Bytes{'/', 't', 'u', 'i', 'o', '/', '2', 'D'});
    // The string argument fills four bytes with no terminator.
    seeds.emplace_back("bad_string_unterminated",
                       rawMessage(cursorAddress, ",s", {Bytes{'a', 'l', 'i', 'v'}}));
    // Seven bytes, not a multiple of four.
    seeds.emplace_back("bad_odd_size", Bytes{'/', 'a', 0, 0, ',', 0, 0});
    // The address padding holds a non-zero byte.
    seeds.emplace_back("bad_address_padding", Bytes{'/', 'a', 0, 'x', ',', 0, 0, 0});
    Bytes typeTagPadding = stringArg("/a");
    // Tag string ",i" whose padding holds an 'f', followed by a 4-byte zero int.
    typeTagPadding.insert(typeTagPadding.end(), {',', 'i', 0, 'f', 0, 0, 0, 0});
    seeds.emplace_back("bad_type_tag_padding", typeTagPadding);
    // The tag has one wrong letter, followed by a plausible time tag and no elements.
    seeds.emplace_back("bad_bundle_tag", [] {
        Bytes bytes;
        appendString(bytes, "#bundlX");
        appendInt(bytes, 0);
        appendInt(bytes, 1);
        return bytes;
    }());
    // A first element of size zero, ahead of a valid one.
    seeds.emplace_back("bad_empty_element", bundleOf({Bytes{}, cursorAliveMessage}));
    seeds.emplace_back("bad_unknown_type_tag", rawMessage(cursorAddress, ",x", {intArg(0)}));
    seeds.emplace_back("bad_array_open", rawMessage(cursorAddress, ",[i", {intArg(0)}));
    // The blob claims 8 bytes but only 4 follow.
    seeds.emplace_back("bad_blob_past_end", rawMessage("/a", ",b", {intArg(8), intArg(0)}));
    // The command is an OSC symbol, tag S, instead of a string.
    seeds.emplace_back("bad_command_symbol", rawMessage(cursorAddress, ",Si", {stringArg("fseq"), intArg(1)}));
    // Each pass wraps the previous bytes in one more bundle, so the alive message ends up this
    // many levels down.
    Bytes deep = cursorAliveMessage;
    for (int depth = 0; depth < deeperThanBundleLimit; ++depth)
        deep = bundleOf({deep});
    seeds.emplace_back("bad_nested_too_deep", deep);
    // Sets with no alive message, 1100 of them in a single frame.
    seeds.emplace_back("cap_many_sets", encode([](TuioFrameWriter &w) {
        w.beginBundle();
        for (int id = 1; id <= beyondRecordCap; ++id)
            w.cursorSet(id, 0.5F, 0.5F);
        w.fseq(cursors, 1).endBundle();
    }));
    seeds.emplace_back("raw_all_types", rawMessage(cursorAddress, ",sifTFNIhdcmtSb",
                                                   {stringArg("set"), intArg(1), intArg(0), intArg(2), intArg(3),
                                                    intArg(4), intArg(5), intArg(6), intArg(7), intArg(8),
                                                    intArg(9), stringArg("sym"), intArg(0)}));
    return seeds;
}

// Gesture scripts (see GestureEngineHarness): op byte, then its operands.
constexpr std::uint8_t down = 0;
// Op bytes of the script; pressTimer takes no operands and clock takes one.
constexpr std::uint8_t up = 1;
constexpr std::uint8_t move = 2;
constexpr std::uint8_t clock = 4;
constexpr std::uint8_t pressTimer = 5;
// Coordinate bytes passed as they stand; these seeds do not use any other meaning for them.
constexpr std::uint8_t nanCode = 240;
constexpr std::uint8_t infinityCode = 242;
constexpr std::uint8_t hugeCode = 249;

// One op with its finger id and x and y bytes.
void touch(Bytes &script, std::uint8_t op, std::uint8_t id, std::uint8_t x, std::uint8_t y)
{
    script.insert(script.end(), {op, id, x, y});
}

// Where the fingers of a scripted gesture go down, in coordinate bytes (see GestureEngineHarness).
constexpr int rowLeft = 100;
constexpr int rowTop = 120;
constexpr int fingerGap = 10;
// Clock operand written before each move step.
constexpr std::uint8_t clockStepPerMove = 2;

// fingers touches go down on a row, move step by step (dx, dy per finger, spread apart by spread), go up.
Bytes gestureScript(int fingers, int steps, int dx, int dy, int spread)
{
    Bytes script;
    for (int f = 0; f < fingers; ++f)
        touch(script, down, static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(rowLeft + fingerGap * f), rowTop);
    for (int step = 1; step <= steps; ++step) {
        script.insert(script.end(), {clock, clockStepPerMove});
        for (int f = 0; f < fingers; ++f) {
            // Fingers left of the middle (f < fingers / 2) get negative offsets. In hand_pinch,
            // spread -1 moves finger 0 from 100 to 130 and finger 4 from 140 to 110 by step 15, so
            // they cross.
            const int offset = (f - fingers / 2) * spread * step;
            touch(script, move, static_cast<std::uint8_t>(f),
                  static_cast<std::uint8_t>(rowLeft + fingerGap * f + dx * step + offset),
                  static_cast<std::uint8_t>(rowTop + dy * step));
        }
    }
    for (int f = 0; f < fingers; ++f)
        touch(script, up, static_cast<std::uint8_t>(f), 0, 0);
    return script;
}

std::vector<std::pair<std::string, Bytes>> gestureSeeds()
{
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("tap", Bytes{down, 0, 120, 120, clock, 10, up, 0, 120, 120});
    // A clock advance of 70 comes before the pressTimer op and the lift.
    seeds.emplace_back("press", Bytes{down, 0, 120, 120, clock, 70, pressTimer, up, 0, 120, 120});
    seeds.emplace_back("two_finger_tap", Bytes{down, 0, 100, 120, down, 1, 140, 120, clock, 10, up, 0, 0, 0, up, 1, 0, 0});
    // The second finger goes down, taps and lifts while the first stays down, and the first lifts
    // last.
    seeds.emplace_back("press_and_tap", Bytes{down, 0, 100, 120, clock, 40, down, 1, 160, 120, clock, 10, up, 1, 0, 0,
                                              clock, 10, up, 0, 0, 0});
    seeds.emplace_back("drag", gestureScript(1, 15, 3, 1, 0));
    seeds.emplace_back("zoom_spread", gestureScript(2, 15, 0, 0, 2));
    seeds.emplace_back("two_finger_drag", gestureScript(2, 15, 3, 0, 0));
    seeds.emplace_back("three_finger_swipe", gestureScript(3, 15, -4, 0, 0));
    seeds.emplace_back("four_finger_swipe", gestureScript(4, 15, 0, 4, 0));
    seeds.emplace_back("hand_pinch", gestureScript(5, 15, 0, 0, -1));
    // There are no clock ops between moves. At step 15, finger 0 is at (115, 90) and finger 1 at
    // (125, 150).
    Bytes rotate;
    touch(rotate, down, 0, 100, 120);
    touch(rotate, down, 1, 140, 120);
    for (std::uint8_t step = 1; step <= 15; ++step) {
        touch(rotate, move, 0, 100 + step, static_cast<std::uint8_t>(120 - 2 * step));
        touch(rotate, move, 1, 140 - step, static_cast<std::uint8_t>(120 + 2 * step));
    }
    seeds.emplace_back("rotate", rotate);
    // The coded bytes go in as coordinates on downs and moves, followed by a press timer and
    // lifts.
    seeds.emplace_back("non_finite", Bytes{down, 0, nanCode, 120, move, 0, infinityCode, nanCode, down, 1, hugeCode, 3,
                                           move, 1, 245, 244, clock, 70, pressTimer, up, 0, 0, 0, up, 1, 0, 0});
    // Finger ids 20, 0xFF, 0x7F and 0x80, plus op byte 3, which is none of the named ops.
    seeds.emplace_back("ids_out_of_range", Bytes{down, 20, 10, 10, down, 0xFF, 10, 10, move, 0x7F, 3, 3, down, 0x80, 1, 1,
                                                 3, 9, 19, 50, 50, up, 20, 0, 0});
    return seeds;
}

// Recording files: sound ones, and one of each fault the reader names.
void appendBigEndian(Bytes &bytes, std::uint64_t value, int size)
{
    // Writes size bytes, most significant first: port 3333 with size 2 becomes 0D 05.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Mark, a 4-byte version and four zero bytes; every version except 1 also gets an 8-byte
// wall-clock start.
Bytes recordingHeader(std::uint32_t version)
{
    constexpr std::uint64_t wallClockStartUs = 1'765'800'000'000'000;
    Bytes bytes(std::begin(datagram::TuioRecording::mark), std::end(datagram::TuioRecording::mark));
    appendBigEndian(bytes, version, 4);
    appendBigEndian(bytes, 0, 4);
    if (version != 1)
        appendBigEndian(bytes, wallClockStartUs, 8);
    return bytes;
}

// A record in the given version's layout; version 1 has no sender.
void appendRecord(Bytes &bytes, std::uint32_t version, std::uint64_t arrivalUs, const Bytes &datagram,
                  std::uint64_t length, const datagram::Endpoint &sender = {0x0A000015, 3333})
{
    appendBigEndian(bytes, arrivalUs, 8);
    appendBigEndian(bytes, length, 4);
    // Record headers come to 12 bytes in version 1, 20 in version 2, and 24 from version 3 on;
    // version 99 gets the last layout.
    if (version != 1) {
        appendBigEndian(bytes, sender.address, 4);
        appendBigEndian(bytes, sender.port, 2);
        appendBigEndian(bytes, 0, 2);
    }
    if (version >= 3)
        appendBigEndian(bytes, 46, 4); // dropped at the recording socket before this one
    bytes.insert(bytes.end(), datagram.begin(), datagram.end());
}

std::vector<std::pair<std::string, Bytes>> recordingSeeds()
{
    constexpr std::uint64_t frameUs = 16'667;
    const Bytes frame = encode([](TuioFrameWriter &w) { cursorFrame(w, {{1, 0.5F, 0.5F}}, {1}, 1); });
    const Bytes lift = encode([](TuioFrameWriter &w) { cursorFrame(w, {}, {}, 2); });
    const datagram::Endpoint other{0xC0A80102, 50000};
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (std::uint32_t version : {1U, 2U, datagram::TuioRecording::formatVersion}) {
        const std::string v = "v" + std::to_string(version) + "_";
        // Where the cut falls is all that matters; a version 1 seed keeps the cut it always had.
        const std::size_t recordHeaderBytes = version >= 3 ? datagram::TuioRecording::recordHeaderBytes
                                                           : datagram::TuioRecording::versionTwoRecordHeaderBytes;
        // Four records: the frame, a cut bundle from the other sender, the lift, and an empty
        // datagram with the same arrival time as the lift.
        Bytes sound = recordingHeader(version);
        appendRecord(sound, version, 0, frame, frame.size());
        appendRecord(sound, version, frameUs, Bytes{'#', 'b', 'u', 'n'}, 4, other);
        appendRecord(sound, version, 2 * frameUs, lift, lift.size());
        appendRecord(sound, version, 2 * frameUs, {}, 0, other);
        seeds.emplace_back(v + "sound", sound);
        seeds.emplace_back(v + "no_records", recordingHeader(version));
        Bytes cut = sound;
        // The cut lands inside the lift record, and the empty final record disappears.
        cut.resize(cut.size() - recordHeaderBytes - lift.size() / 2);
        seeds.emplace_back(v + "bad_cut_record", cut);
        Bytes cutHeader = sound;
        appendRecord(cutHeader, version, 3 * frameUs, frame, frame.size());
        // Keeps only 7 bytes of the appended record, fewer than its 8-byte arrival time.
        cutHeader.resize(sound.size() + 7);
        seeds.emplace_back(v + "bad_cut_record_header", cutHeader);
        const Bytes head = recordingHeader(version);
        // The file header loses its last 3 bytes.
        seeds.emplace_back(v + "bad_cut_file_header", Bytes(head.begin(), head.end() - 3));
        Bytes beyondUdp = sound;
        // The length field is one past the limit, while only the short frame's bytes follow.
        appendRecord(beyondUdp, version, 3 * frameUs, frame, datagram::TuioRecording::largestDatagramBytes + 1);
        seeds.emplace_back(v + "bad_length_beyond_udp", beyondUdp);
        Bytes fourGigabytes = recordingHeader(version);
        // The largest 4-byte length, about 4 GiB, with only a frame after it.
        appendRecord(fourGigabytes, version, 0, frame, 0xffffffff);
        seeds.emplace_back(v + "bad_length_4_gb", fourGigabytes);
        Bytes badTime = sound;
        // All ones in the arrival field reads as -1 as a signed 64-bit time.
        appendRecord(badTime, version, ~std::uint64_t(0), frame, frame.size());
        seeds.emplace_back(v + "bad_time", badTime);
        Bytes latestTime = recordingHeader(version);
        appendRecord(latestTime, version, 0, frame, frame.size());
        // 2^63 - 1, the largest signed 64-bit arrival time, after one at 0.
        appendRecord(latestTime, version, 0x7fffffffffffffff, lift, lift.size());
        seeds.emplace_back(v + "latest_time", latestTime);
    }
    // What a writer killed while recording leaves: blank room, the datagram it was writing among it.
    Bytes killed = recordingHeader(datagram::TuioRecording::formatVersion);
    appendRecord(killed, datagram::TuioRecording::formatVersion, 0, frame, frame.size());
    Bytes halfWritten;
    appendRecord(halfWritten, datagram::TuioRecording::formatVersion, frameUs, lift, lift.size());
    // The zeros cover the first 16 bytes: the arrival time, the length and the sender address.
    std::fill(halfWritten.begin(), halfWritten.begin() + 16, 0);
    killed.insert(killed.end(), halfWritten.begin(), halfWritten.end());
    // Blank room of 3000 zero bytes after the half-written record.
    killed.resize(killed.size() + 3000, 0);
    seeds.emplace_back("v2_killed_writer", killed);
    // An unknown version with a start field and a record in the newest layout.
    Bytes newer = recordingHeader(99);
    appendRecord(newer, 99, 0, frame, frame.size());
    seeds.emplace_back("bad_version", newer);
    Bytes badStart = recordingHeader(1); // a version 2 header whose start is beyond the format
    // A version 1 header has no start field, so the all-ones start is appended by hand after the
    // byte is set to 2.
    badStart[11] = 2;
    appendBigEndian(badStart, ~std::uint64_t(0), 8);
    seeds.emplace_back("bad_start_time", badStart);
    // Another signature stands where the mark belongs, padded with zeros.
    seeds.emplace_back("bad_foreign", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return seeds;
}

// Captures of a few cursor frames in each link type read, and with the packets a capture reader passes over.
std::vector<std::pair<std::string, Bytes>> captureSeeds()
{
    using tuioinspect::PacketCaptureWriter;
    constexpr std::uint16_t port = 3333;
    constexpr std::int64_t startUs = 1'700'000'000'000'000;
    constexpr std::int64_t frameUs = 16'667;
    const datagram::Endpoint sender{0x7F000001, 50000};
    std::vector<std::pair<std::string, Bytes>> seeds;
    // Three cursor frames, frameUs apart, with x stepping by 0.01 and frame numbers 1 to 3.
    auto frames = [&](PacketCaptureWriter &w) {
        for (int k = 0; k < 3; ++k) {
            const Bytes d = encode([k](TuioFrameWriter &f) { cursorFrame(f, {{1, 0.5F + 0.01F * k, 0.5F}}, {1}, k + 1); });
            w.udp(startUs + k * frameUs, sender, port, reinterpret_cast<const char *>(d.data()), d.size());
        }
    };
    auto bytesOf = [](const PacketCaptureWriter &w) { return Bytes(w.bytes().begin(), w.bytes().end()); };
    for (const auto &[name, linkType] : std::vector<std::pair<std::string, int>>{
             {"ethernet", DLT_EN10MB}, {"cooked", DLT_LINUX_SLL}, {"raw", DLT_RAW}, {"loopback", DLT_NULL}}) {
        PacketCaptureWriter w(linkType);
        frames(w);
        seeds.emplace_back(name, bytesOf(w));
    }
    // The capture reader passes over each of these packets, and the three usual frames follow
    // them.
    PacketCaptureWriter mixed(DLT_EN10MB);
    const char payload[] = "x";
    mixed.packet(startUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv6Udp(port, payload, 1)));
    const auto udp = PacketCaptureWriter::udpHeaderAndData(sender.port, port, payload, 1);
    mixed.packet(startUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(sender.address, 17, udp, 0x2000)));
    // IP protocol 6, TCP, where the one before used 17, UDP.
    mixed.packet(startUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(sender.address, 6, udp)));
    mixed.packet(startUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(sender.address, 17, udp)), 1500);
    frames(mixed);
    seeds.emplace_back("skipped_packets", bytesOf(mixed));
    // A link type outside the four written above.
    PacketCaptureWriter foreign(DLT_PPP);
    frames(foreign);
    seeds.emplace_back("foreign_link_type", bytesOf(foreign));
    Bytes cut = bytesOf(mixed);
    // The last 7 bytes are dropped, cutting the final packet.
    cut.resize(cut.size() - 7);
    seeds.emplace_back("cut", cut);
    // A frame of 40 fingers, larger than an Ethernet frame holds, in IP fragments.
    const Bytes large = encode([](TuioFrameWriter &f) {
        f.beginBundle();
        for (int i = 1; i <= 40; ++i)
            f.cursorSet(i, 0.02F * float(i), 0.5F);
        f.fseq(cursors, 1).endBundle();
    });
    PacketCaptureWriter fragmented(DLT_EN10MB);
    // With an MTU of 1500, the 40-cursor datagram does not fit in one frame.
    fragmented.setMtu(1500);
    fragmented.udp(startUs, sender, port, reinterpret_cast<const char *>(large.data()), large.size());
    seeds.emplace_back("fragments", bytesOf(fragmented));
    return seeds;
}

// Whole sessions for the tuio-inspect path: a short session of two trackers with time tags, a ghost and a
// touch left down, as a recording and as captures in every form read (pcap in microseconds, nanoseconds and
// the other byte order, pcapng, frames in IP fragments), cut short, and with the times that once overflowed.
std::vector<std::pair<std::string, Bytes>> inspectSeeds()
{
    using tuioinspect::PacketCaptureWriter;
    constexpr std::uint16_t port = 3333;
    constexpr std::int64_t startUs = 1'765'800'000'000'000;
    constexpr std::int64_t frameUs = 16'667;
    constexpr int frameCount = 12;
    constexpr int manyFingers = 40; // a frame larger than an Ethernet frame holds
    const datagram::Endpoint first{0x7F000001, 50001};
    const datagram::Endpoint second{0xC0A80102, 50002};
    struct Sent
    {
        std::int64_t atUs;
        datagram::Endpoint sender;
        Bytes bytes;
    };
    std::vector<Sent> session;
    // Sender one sends every frame; cursor 2 appears only in frame 4, and cursor 1 is still alive
    // in the last frame. Sender two sends at k = 0, 3, 6 and 9, 500 us later, with frame numbers 1
    // to 4 and cursor 7 never removed. That makes 16 datagrams in arrival order.
    for (int k = 0; k < frameCount; ++k) {
        const std::int64_t atUs = k * frameUs;
        session.push_back({atUs, first, encode([&](TuioFrameWriter &w) {
                               // Each bundle's time tag is 7000 us before its arrival.
                               w.beginBundle(TuioFrameWriter::timeTagOf(startUs + atUs - 7000));
                               if (k == 4) {
                                   w.alive(cursors, {1, 2}).cursorSet(1, 0.2F + 0.01F * k, 0.5F).cursorSet(2, 0.8F, 0.8F);
                               } else {
                                   w.alive(cursors, {1}).cursorSet(1, 0.2F + 0.01F * k, 0.5F);
                               }
                               w.fseq(cursors, k + 1).endBundle();
                           })});
        if (k % 3 == 0)
            session.push_back({atUs + 500, second, encode([&](TuioFrameWriter &w) {
                                   w.beginBundle().source(cursors, "table").alive(cursors, {7});
                                   w.cursorSet(7, 0.5F, 0.5F).fseq(cursors, k / 3 + 1).endBundle();
                               })});
    }
    std::vector<std::pair<std::string, Bytes>> seeds;
    Bytes recording = recordingHeader(datagram::TuioRecording::formatVersion);
    for (const Sent &sent : session)
        appendRecord(recording, datagram::TuioRecording::formatVersion, static_cast<std::uint64_t>(sent.atUs), sent.bytes,
                     sent.bytes.size(), sent.sender);
    seeds.emplace_back("recording", recording);
    Bytes cutRecording = recording;
    cutRecording.resize(cutRecording.size() - 5);
    seeds.emplace_back("recording_cut", cutRecording);
    // A start so late that start plus arrival passed 2^63 - 1.
    Bytes lateStart(recording.begin(), recording.begin() + datagram::TuioRecording::headerBytes - 8);
    appendBigEndian(lateStart, 0x7fffffffffffff00, 8);
    lateStart.insert(lateStart.end(), recording.begin() + datagram::TuioRecording::headerBytes, recording.end());
    seeds.emplace_back("recording_start_near_2_63", lateStart);

    // offsetUs is added to every arrival, so a capture can be moved to any start.
    auto capture = [&](int linkType, PacketCaptureWriter::Format format, std::int64_t offsetUs = startUs) {
        PacketCaptureWriter w(linkType, 65535, format);
        for (const Sent &sent : session)
            w.udp(offsetUs + sent.atUs, sent.sender, port, reinterpret_cast<const char *>(sent.bytes.data()),
                  sent.bytes.size());
        return Bytes(w.bytes().begin(), w.bytes().end());
    };
    using Format = PacketCaptureWriter::Format;
    seeds.emplace_back("pcap_microseconds", capture(DLT_EN10MB, Format::Microseconds));
    seeds.emplace_back("pcap_nanoseconds", capture(DLT_LINUX_SLL, Format::Nanoseconds));
    seeds.emplace_back("pcap_other_byte_order", capture(DLT_RAW, Format::OtherByteOrder));
    seeds.emplace_back("pcapng", capture(DLT_NULL, Format::Pcapng));
    Bytes cutCapture = capture(DLT_EN10MB, Format::Pcapng);
    cutCapture.resize(cutCapture.size() - 9);
    seeds.emplace_back("pcapng_cut", cutCapture);
    // Packet times of 2^63 us: the sum of seconds and microseconds overflowed, and the analysis then read an
    // emptied deque.
    seeds.emplace_back("pcapng_time_2_63", capture(DLT_EN10MB, Format::Pcapng, std::numeric_limits<std::int64_t>::min()));

    PacketCaptureWriter fragmented(DLT_EN10MB);
    fragmented.setMtu(1500);
    // Three frames of 40 listed and set cursors, with y stepping by 0.01, sent from the first
    // sender and split by the 1500-byte MTU.
    for (int k = 0; k < 3; ++k) {
        const Bytes frame = encode([&](TuioFrameWriter &w) {
            std::vector<std::int32_t> alive;
            for (int i = 1; i <= manyFingers; ++i)
                alive.push_back(i);
            w.beginBundle().alive(cursors, alive);
            for (int i = 1; i <= manyFingers; ++i)
                w.cursorSet(i, 0.02F * float(i), 0.3F + 0.01F * float(k));
            w.fseq(cursors, k + 1).endBundle();
        });
        fragmented.udp(startUs + k * frameUs, first, port, reinterpret_cast<const char *>(frame.data()), frame.size());
    }
    seeds.emplace_back("pcap_fragments", Bytes(fragmented.bytes().begin(), fragmented.bytes().end()));
    return seeds;
}

// Writes each seed as seed_ plus its name, truncating any file already there. It stops at the
// first failed write and returns false.
bool writeSeeds(const std::filesystem::path &directory, const std::vector<std::pair<std::string, Bytes>> &seeds)
{
    std::filesystem::create_directories(directory);
    for (const auto &[name, bytes] : seeds) {
        std::ofstream file(directory / ("seed_" + name), std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "cannot write " << (directory / name).string() << '\n';
            return false;
        }
    }
    return true;
}

} // namespace

// Exits with 2 on a wrong argument count and 1 when a write fails. The && chain stops there, so
// later directories are not written.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz-seeds <corpus directory>\n";
        return 2;
    }
    const std::filesystem::path corpus(argv[1]);
    return writeSeeds(corpus / "tuio", tuioSeeds()) && writeSeeds(corpus / "recording", recordingSeeds())
                   && writeSeeds(corpus / "gestures", gestureSeeds()) && writeSeeds(corpus / "captures", captureSeeds())
                   && writeSeeds(corpus / "trackerfiles", inspectSeeds())
               ? 0
               : 1;
}
