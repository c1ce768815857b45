/*
 * Counts TUIO frames through liblo: a server thread on a free port calls one handler per
 * /tuio/2Dcur message, which sums every set and alive argument into a checksum and counts each
 * fseq message as a frame. That server thread is the one whose CPU time is read.
 */
#include "bench/PeerReceiver.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

constexpr const char *cursorAddress = "/tuio/2Dcur";
constexpr const char *setCommand = "set";
constexpr const char *aliveCommand = "alive";
constexpr const char *frameCommand = "fseq";
constexpr const char *setTypes = "sifffff"; // command, session id, x, y, x speed, y speed, acceleration
constexpr int setArgumentCount = 7;
constexpr char stringTag = 's';
constexpr char int32Tag = 'i';

void reportError(int number, const char *message, const char *where)
{
    std::cerr << "liblo error " << number << ": " << (message ? message : "") << " " << (where ? where : "")
              << std::endl;
}

} // namespace

PeerReceiver::PeerReceiver()
{
    m_server = lo_server_thread_new(nullptr, reportError); // any free port
    if (!m_server)
        throw std::runtime_error("peer receiver: no liblo server");
    m_port = lo_server_thread_get_port(m_server);
    // No type spec, so every /tuio/2Dcur message reaches the handler whatever its arguments; this
    // object comes back as userData.
    lo_server_thread_add_method(m_server, cursorAddress, nullptr, &PeerReceiver::onCursorMessage, this);
    lo_server_thread_start(m_server);
}

PeerReceiver::~PeerReceiver()
{
    // Stops the server thread, which runs the handler, before the server is freed.
    lo_server_thread_stop(m_server);
    lo_server_thread_free(m_server);
}

int PeerReceiver::onCursorMessage(const char *, const char *types, lo_arg **argv, int argc, lo_message,
                                  void *userData)
{
    static_cast<PeerReceiver *>(userData)->handle(types, argv, argc);
    return 0; // handled: no other method is tried
}

void PeerReceiver::handle(const char *types, lo_arg **argv, int argc)
{
    // Called on each message so the clock follows the thread liblo runs the handler on.
    m_cpuClock.captureCurrentThread();
    if (argc < 1 || types[0] != stringTag)
        return;
    const char *command = &argv[0]->s;
    if (std::strcmp(command, setCommand) == 0) {
        // A set needs seven arguments typed s, i and five floats; any other shape is skipped.
        if (argc < setArgumentCount || std::strncmp(types, setTypes, setArgumentCount) != 0)
            return;
        m_checksum += argv[1]->i + argv[2]->f + argv[3]->f + argv[4]->f + argv[5]->f + argv[6]->f;
    } else if (std::strcmp(command, aliveCommand) == 0) {
        for (int i = 1; i < argc; ++i) {
            if (types[i] == int32Tag)
                m_checksum += argv[i]->i;
        }
    } else if (std::strcmp(command, frameCommand) == 0) {
        // Only fseq counts a frame; the release increment pairs with the acquire load in
        // framesReceived.
        m_frames.fetch_add(1, std::memory_order_release);
    }
}
