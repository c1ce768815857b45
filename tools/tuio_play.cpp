// tuio-play: plays built-in touch gestures as TUIO 1.1 cursor frames over UDP, so the program can be tried,
// demonstrated and tested without a touch device; or replays a recording of what a receiver got.

#include "cli/ArgumentValues.h"
#include "datagram/RecordingSource.h"
#include "tools/GestureScript.h"
#include "tools/ObjectScript.h"
#include "tools/RecordingReplay.h"
#include "tools/SenderSockets.h"
#include "tools/StreamOutput.h"
#include "tools/TuioFramePlayer.h"
#include "tools/WebSocketServeOutput.h"

#include <QCoreApplication>

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/ip/NetworkingUtils.h>
#include <oscpack/ip/UdpSocket.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

constexpr const char *defaultHost = "127.0.0.1";
constexpr int defaultPort = 3333;
constexpr int defaultFps = 60;
constexpr int maxFps = 1000;
constexpr double minSpeed = 0.01; // a hundredth of the recorded pace
// The upper bound for --speed, matched by the "0.01 to 100" in its error message.
constexpr double maxSpeed = 100.0;
constexpr double maxMaxGapSeconds = 86400.0; // a day
constexpr double msPerSecond = 1000.0;
constexpr double gapBetweenGesturesMs = 1000.0; // lets the receiver's readout of one gesture fade first
// A bad command line or an unresolvable host exits 2. Send and recording failures both exit 1.
constexpr int usageError = 2;
constexpr int sendError = 1;
constexpr int recordingError = 1;

// The usage is printed by --help. The ranges it states match the bounds that parse checks.
constexpr const char *usage =
    "usage: tuio-play [--host H] [--port P] [--fps N] [--blobs] GESTURE|OBJECTS...\n"
    "       tuio-play [--host H] [--port P] --replay FILE [--speed X] [--max-gap S]\n"
    "       tuio-play ... [--tcp HOST:PORT [--framing size|slip] | --serve-tcp PORT | --serve-ws PORT]\n"
    "       tuio-play --list | --help | --version\n"
    "Plays each named gesture, one after another, as TUIO 1.1 /tuio/2Dcur frames over UDP; or sends the\n"
    "datagrams of a recording (scrivana --record FILE) again, unchanged, with their recorded timing, each\n"
    "recorded sender from a socket of its own.\n"
    "  --host H       receiver address (default 127.0.0.1)\n"
    "  --port P       receiver UDP port (default 3333)\n"
    "  --fps N        frames per second, 1 to 1000 (default 60)\n"
    "  --replay FILE  replay a recording instead of gestures\n"
    "  --speed X      replay pace, 0.01 to 100 (default 1: as recorded; 2: twice as fast)\n"
    "  --max-gap S    shorten any wait of the replay to S seconds, 0 to 86400 (default 10)\n"
    "  --blobs        send a /tuio/2Dblb blob beside each finger, with its session id: the contact's size\n"
    "  --tcp HOST:PORT  send over TCP to a receiver that listens there (scrivana --tcp PORT)\n"
    "  --framing F    TCP framing: size (OSC 1.0 size prefix, the default) or slip (OSC 1.1)\n"
    "  --serve-tcp PORT  listen on TCP as a tracker does, wait for a receiver, send to every one connected\n"
    "  --serve-ws PORT   the same over WebSocket, one binary message per packet\n"
    "  --list         print the gesture names, then the object scripts' (/tuio/2Dobj), one a line\n"
    "  --version      print the version\n";

// How packets leave. Udp is the default. --tcp, --serve-tcp and --serve-ws each overwrite the
// choice, so the last of them given wins.
enum class Transport { Udp, TcpConnect, TcpServe, WebSocketServe };

// The *Given flags record that an option was typed, even at its default value. parse uses them to
// refuse options that do not apply in the chosen mode.
struct Options
{
    std::string host = defaultHost;
    int port = defaultPort;
    int fps = defaultFps;
    bool fpsGiven = false;
    std::string replay;
    Transport transport = Transport::Udp;
    // The port to listen on when serving. It is kept apart from port, which together with host
    // names the receiver for UDP and for --tcp.
    int streamPort = 0; // --serve-tcp, --serve-ws
    tuioplay::StreamOutput::Framing framing = tuioplay::StreamOutput::Framing::Size;
    bool framingGiven = false;
    double speed = 1.0;
    bool speedGiven = false;
    // Held in milliseconds. --max-gap is read in seconds and converted when it is parsed.
    double maxGapMs = tuioplay::RecordingReplay::defaultMaxGapMs;
    bool maxGapGiven = false;
    bool list = false;
    bool help = false;
    bool version = false;
    // Entries point at the built-in scripts that findGesture returns. A name given twice appears
    // twice and is played twice.
    std::vector<const tuioplay::GestureScript *> gestures;
    bool blobs = false;
    // Each with the number of gestures named before it, so that the order given is the order played.
    std::vector<std::pair<std::size_t, const tuioplay::ObjectScript *>> objectScripts;
};

// Digits only, so a sign, a space or a plus is refused. At most 9 digits keeps stoi inside int,
// since 999999999 is below 2^31-1. "060" gives 60, "-5" is refused, and "1001" fails the range
// check for --fps.
std::optional<int> parseInt(const std::string &text, int lo, int hi)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int v = std::stoi(text);
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

// strtod must consume the whole text, and isfinite turns away "inf" and "nan". Other forms strtod
// reads are accepted: "1e1" becomes 10.
std::optional<double> parseNumber(const std::string &text, double lo, double hi)
{
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Returns the options, or an error line for standard error.
std::variant<Options, std::string> parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only long options may carry "=value". "--port=4444" is split into "--port" and "4444"
        // before the option is matched.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // Returns the inline "=value" if there was one, otherwise consumes the next argument. At
        // the end of argv it returns nothing, and each caller turns that into its own error line.
        auto takeValue = [&]() -> std::optional<std::string> {
            if (hasValue)
                return value;
            if (i + 1 < argc)
                return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg == "--blobs") {
            o.blobs = true;
        } else if (arg == "--host") {
            const auto v = takeValue();
            if (!v || v->empty())
                return std::string("tuio-play: --host needs an address");
            o.host = *v;
        } else if (arg == "--port") {
            const auto v = takeValue();
            // A missing value and an unparsable value give the same message; a missing one shows
            // as empty quotes.
            const auto n = v ? ArgumentValues::port(*v) : std::nullopt;
            if (!n)
                return "tuio-play: bad port '" + v.value_or("") + "' (1 to 65535)";
            o.port = *n;
        } else if (arg == "--fps") {
            const auto v = takeValue();
            const auto n = v ? parseInt(*v, 1, maxFps) : std::nullopt;
            if (!n)
                return "tuio-play: bad frame rate '" + v.value_or("") + "' (1 to " + std::to_string(maxFps) + ")";
            o.fps = *n;
            o.fpsGiven = true;
        } else if (arg == "--tcp") {
            const auto v = takeValue();
            // The last colon separates the port, so "host:4444" gives host "host" and port 4444. A
            // colon at position 0, as in ":4444", would leave the host empty and is refused.
            const auto colon = v ? v->rfind(':') : std::string::npos;
            const auto n = colon != std::string::npos ? ArgumentValues::port(v->substr(colon + 1)) : std::nullopt;
            if (!n || colon == 0)
                return "tuio-play: bad TCP receiver '" + v.value_or("") + "' (HOST:PORT)";
            o.host = v->substr(0, colon);
            o.port = *n;
            o.transport = Transport::TcpConnect;
        } else if (arg == "--framing") {
            const auto v = takeValue();
            // v is an optional string. Compared with a literal, a missing value equals neither
            // "size" nor "slip", so it reaches the error line.
            if (v == "size")
                o.framing = tuioplay::StreamOutput::Framing::Size;
            else if (v == "slip")
                o.framing = tuioplay::StreamOutput::Framing::Slip;
            else
                return "tuio-play: bad framing '" + v.value_or("") + "' (size or slip)";
            o.framingGiven = true;
        } else if (arg == "--serve-tcp" || arg == "--serve-ws") {
            const auto v = takeValue();
            const auto n = v ? ArgumentValues::port(*v) : std::nullopt;
            if (!n)
                return "tuio-play: bad port '" + v.value_or("") + "' (1 to 65535)";
            o.streamPort = *n;
            // Serving leaves host and port as they were, because clients connect in and nothing is
            // sent to a fixed receiver.
            o.transport = arg == "--serve-tcp" ? Transport::TcpServe : Transport::WebSocketServe;
        } else if (arg == "--replay") {
            const auto v = takeValue();
            if (!v || v->empty())
                return std::string("tuio-play: --replay needs a file");
            o.replay = *v;
        } else if (arg == "--speed") {
            const auto v = takeValue();
            const auto x = v ? parseNumber(*v, minSpeed, maxSpeed) : std::nullopt;
            if (!x)
                return "tuio-play: bad speed '" + v.value_or("") + "' (0.01 to 100)";
            o.speed = *x;
            o.speedGiven = true;
        } else if (arg == "--max-gap") {
            const auto v = takeValue();
            const auto x = v ? parseNumber(*v, 0.0, maxMaxGapSeconds) : std::nullopt;
            if (!x)
                return "tuio-play: bad gap '" + v.value_or("") + "' (seconds, 0 to 86400)";
            // Seconds to milliseconds: "--max-gap 2.5" stores 2500.
            o.maxGapMs = *x * msPerSecond;
            o.maxGapGiven = true;
        } else if (arg.rfind("-", 0) == 0) {
            return "tuio-play: unknown option '" + arg + "' (see --help)";
        } else if (const tuioplay::GestureScript *g = tuioplay::findGesture(arg)) {
            o.gestures.push_back(g);
        } else if (const tuioplay::ObjectScript *s = tuioplay::findObjectScript(arg)) {
            // Each script is stored with the number of gestures named before it. "tap objA swipe
            // objB" pairs objA with 1 and objB with 2, and main uses that index to keep the order
            // given.
            o.objectScripts.emplace_back(o.gestures.size(), s);
        } else {
            return "tuio-play: unknown gesture '" + arg + "' (see --list)";
        }
    }
    // --help, --version and --list skip the checks below, so they work next to any other options.
    if (o.help || o.version || o.list)
        return o;
    // This check comes before the replay branch, so --framing without a TCP transport is refused
    // in both modes.
    if (o.framingGiven && o.transport != Transport::TcpConnect && o.transport != Transport::TcpServe)
        return std::string("tuio-play: --framing applies to --tcp and --serve-tcp only (see --help)");
    if (!o.replay.empty()) {
        if (!o.gestures.empty() || !o.objectScripts.empty())
            return std::string("tuio-play: --replay plays a recording, not gestures (see --help)");
        if (o.blobs)
            return std::string("tuio-play: --blobs does not apply to --replay, which sends the recording unchanged");
        if (o.fpsGiven)
            return std::string("tuio-play: --fps does not apply to --replay, which keeps the recorded timing");
        return o;
    }
    // In gesture mode, the replay-only options are refused rather than ignored.
    if (o.speedGiven)
        return std::string("tuio-play: --speed applies to --replay only (see --help)");
    if (o.maxGapGiven)
        return std::string("tuio-play: --max-gap applies to --replay only (see --help)");
    if (o.gestures.empty() && o.objectScripts.empty())
        return std::string("tuio-play: no gesture given (see --help)");
    return o;
}

int32_t firstFrameNumber()
{
    // Frame numbers keep rising from one run to the next (at most one frame per millisecond), so a receiver
    // never takes a new run's frames for late ones.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // The remainder is between 0 and 0x7ffffffe, so adding 1 gives a positive int32 that is never
    // zero.
    return static_cast<int32_t>(ms % 0x7fffffff) + 1;
}

// The replay's last word: nothing when the whole file was sent. A cut last record is what a kill or a full
// disk leaves, so every complete one was sent and the replay succeeded; damage ends it with exit 1.
int endOfReplay(const datagram::TuioRecordingReader &recording, std::size_t sent)
{
    using Status = datagram::TuioRecordingReader::Status;
    switch (recording.status()) {
    case Status::Ok:
    case Status::End:
        return 0;
    case Status::Cut:
        std::cerr << "tuio-play: " << recording.error() << "; the " << sent << " complete datagrams before it were sent"
                  << std::endl;
        return 0;
    case Status::Damaged:
        std::cerr << "tuio-play: " << recording.error() << "; the " << sent << " datagrams before it were sent"
                  << std::endl;
        return recordingError;
    }
    // Reached only if status() returns a value not named in the switch above, which is treated as
    // a failure.
    return recordingError;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt WebSockets, for --serve-ws, needs an application object; nothing else here uses Qt.
    QCoreApplication application(argc, argv);
    // The arguments are parsed after the application object is made.
    const auto parsed = parse(argc, argv);
    if (const auto *error = std::get_if<std::string>(&parsed)) {
        std::cerr << *error << std::endl;
        return usageError;
    }
    const Options &o = std::get<Options>(parsed);
    if (o.help) {
        std::cout << usage;
        return 0;
    }
    if (o.version) {
        std::cout << "tuio-play " SCRIVANA_VERSION "\n";
        return 0;
    }
    // Gesture names are printed first, then the object scripts, each on its own line and in the
    // order the built-in lists hold them.
    if (o.list) {
        for (const tuioplay::GestureScript &g : tuioplay::builtInGestures())
            std::cout << g.name << '\n';
        for (const tuioplay::ObjectScript &s : tuioplay::builtInObjectScripts())
            std::cout << s.name << '\n';
        return 0;
    }

    // Read as it is played, one record at a time: memory stays that of one datagram for any length. A file
    // that is no recording sends nothing; one damaged further on sends what came before the damage.
    datagram::RecordingSource recording;
    // The recording is opened before any host lookup or socket, so an unreadable or unrecognised
    // file exits 1 with nothing sent.
    if (!o.replay.empty() && !recording.open(o.replay)) {
        std::cerr << "tuio-play: " << recording.error() << std::endl;
        return recordingError;
    }

    try {
        const unsigned long address = GetHostByName(o.host.c_str());
        if (address == 0 && o.host != "0.0.0.0") {
            std::cerr << "tuio-play: cannot resolve host '" << o.host << "'" << std::endl;
            return usageError;
        }
        // The receiver endpoint is built for every transport. The UDP senders below use it, and
        // --tcp passes the same resolved address to connectTcp.
        const IpEndpointName receiver(address, o.port);
        // Packets go as datagrams unless a stream is asked for.
        std::unique_ptr<tuioplay::StreamOutput> stream;
        const auto say = [](const std::string &line) { std::cerr << "tuio-play: " << line << std::endl; };
        std::string streamError;
        switch (o.transport) {
        case Transport::Udp:
            break;
        case Transport::TcpConnect:
            stream = tuioplay::StreamOutput::connectTcp(static_cast<std::uint32_t>(address), o.port, o.framing, streamError);
            break;
        case Transport::TcpServe:
            stream = tuioplay::StreamOutput::serveTcp(o.streamPort, o.framing, say, streamError);
            break;
        case Transport::WebSocketServe:
            stream = tuioplay::serveWebSocket(o.streamPort, say, streamError);
            break;
        }
        // A stream transport that could not be opened or served ends here with exit 1, before any
        // frame is played or any record is sent.
        if (o.transport != Transport::Udp && !stream) {
            std::cerr << "tuio-play: cannot send over " << (o.transport == Transport::WebSocketServe ? "WebSocket" : "TCP")
                      << ": " << streamError << std::endl;
            return sendError;
        }
        // All waits are measured from this one start point. sleepUntil takes an offset in
        // milliseconds, so time spent sending does not push later frames later and add up to
        // drift.
        const auto start = std::chrono::steady_clock::now();
        const auto sleepUntil = [&](double ms) {
            std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(ms));
        };
        if (!o.replay.empty()) {
            tuioplay::SenderSockets sockets(receiver);
            // Over a stream every datagram shares one connection. Over UDP each recorded sender
            // gets its own socket, and a datagram with no recorded sender uses a
            // default-constructed Endpoint.
            const auto send = [&](const datagram::Datagram &d) {
                if (stream)
                    stream->send(d.data, d.size);
                else
                    sockets.send(d.sender.value_or(datagram::Endpoint{}), d.data, d.size);
            };
            const auto note = [](const std::string &line) { std::cerr << "tuio-play: " << line << std::endl; };
            // play returns how many datagrams went out. endOfReplay puts that count in its closing
            // message and picks the exit code from the reader's status.
            const std::size_t sent = tuioplay::RecordingReplay(o.speed, o.maxGapMs, send, sleepUntil, note).play(recording);
            // Replay mode returns here, so no gestures are played after a recording.
            return endOfReplay(recording.reader(), sent);
        }
        // The UDP socket is created even when a stream is in use; send then never touches it.
        UdpTransmitSocket socket(receiver);
        const auto send = [&](const std::vector<char> &packet) {
            if (stream)
                stream->send(packet.data(), packet.size());
            else
                socket.Send(packet.data(), packet.size());
        };
        // Each bundle carries the moment it is sent, so a receiver can measure the delay.
        const auto timeTagNow = [] {
            return TUIO::TuioFrameWriter::timeTagOf(std::chrono::duration_cast<std::chrono::microseconds>(
                                                        std::chrono::system_clock::now().time_since_epoch())
                                                        .count());
        };
        // The player writes the frames. The three callbacks decide how each packet leaves, how it
        // waits, and which time tag each bundle carries.
        tuioplay::TuioFramePlayer player(o.fps, firstFrameNumber(), send, sleepUntil, timeTagNow);
        player.setBlobs(o.blobs);
        bool first = true;
        // The idle gap goes only between two items, never before the first, so the first gesture
        // starts at once.
        const auto pause = [&] {
            if (!first)
                player.idle(gapBetweenGesturesMs);
            first = false;
        };
        // One iterator is shared by every call. Because the stored indices never decrease, each
        // call plays just the scripts named right before gesture i and leaves the rest for later
        // calls.
        auto objectScript = o.objectScripts.begin();
        const auto playObjectsBefore = [&](std::size_t gesture) {
            for (; objectScript != o.objectScripts.end() && objectScript->first == gesture; ++objectScript) {
                pause();
                player.play(*objectScript->second);
            }
        };
        for (std::size_t i = 0; i < o.gestures.size(); ++i) {
            playObjectsBefore(i);
            pause();
            player.play(*o.gestures[i]);
        }
        // Plays the scripts named after the last gesture, or every script when no gesture was
        // named.
        playObjectsBefore(o.gestures.size());
    } catch (const std::exception &e) {
        // Any std::exception raised while resolving, opening or sending ends here with exit 1,
        // naming the host and port asked for.
        std::cerr << "tuio-play: cannot send to " << o.host << " port " << o.port << ": " << e.what()
                  << std::endl;
        return sendError;
    }
    return 0;
}
