/*
 * Turns the launch options into a TUIO client with an optional recording, forwarder and extra TCP
 * and WebSocket inputs. refusal checks the listen address and record path without opening
 * anything. create runs refusal first, then builds the recording, the forwarder and its targets,
 * the client and the inputs, and stops at the first failure with error set. The client's datagram
 * tap feeds the forwarder and then the recording from the receiving thread, so the setup owns both
 * beside the client. Each part that starts prints one line on standard output.
 */
#include "app/TuioSetup.h"

#include "datagram/DatagramForwarder.h"
#include "datagram/FaultReporter.h"
#include "datagram/TcpSource.h"
#include "websocket/WebSocketSource.h"
#include "tuio/TuioClient.h"
#include "datagram/TuioRecording.h"
#include "datagram/UdpReceiver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double msPerSecond = 1000.0;
const QString programPrefix = QStringLiteral("scrivana: ");

// Console lines of the inputs beside the socket, each written whole.
void say(const std::string &line)
{
    // Used as the TCP and WebSocket inputs' reporting callback, so their messages go to standard
    // error through the fault reporter.
    datagram::FaultReporter::writeLine(std::cerr, line);
}

} // namespace

TuioSetup::TuioSetup() = default;
TuioSetup::TuioSetup(TuioSetup &&) noexcept = default;
TuioSetup::~TuioSetup() = default;

QString TuioSetup::refusal(const LaunchOptions &options)
{
    // An empty address skips this check entirely.
    if (!options.listenAddress.isEmpty()) {
        // Checked before the client binds, which can say only that it could not.
        std::uint32_t address = 0;
        std::string reason = "it is not an IPv4 address";
        // A parse failure keeps the default reason; otherwise checkListenAddress may replace it
        // with its own.
        if (!datagram::Endpoint::parseAddress(options.listenAddress.toStdString(), address)
            || !datagram::UdpReceiver::checkListenAddress(address, reason))
            return programPrefix + QStringLiteral("cannot listen on %1: %2")
                                       .arg(options.listenAddress, QString::fromStdString(reason));
    }
    if (!options.recordPath.isEmpty()) {
        const QFileInfo file(options.recordPath);
        // As the recording itself would say it.
        if (!file.absoluteDir().exists())
            return programPrefix + QStringLiteral("cannot write %1: No such file or directory").arg(options.recordPath);
        if (!options.force && file.exists())
            return programPrefix + options.recordPath + QStringLiteral(" already exists (add --force to overwrite it)");
    }
    return {};
}

TuioSetup TuioSetup::create(const LaunchOptions &options)
{
    TuioSetup setup;
    // create repeats the cheap checks, so a caller that skips refusal still gets the same
    // messages.
    setup.error = refusal(options);
    if (!setup.error.isEmpty())
        return setup;
    if (!options.recordPath.isEmpty()) {
        std::string error;
        const auto overwrite = options.force ? datagram::TuioRecording::Overwrite::Allow
                                             : datagram::TuioRecording::Overwrite::Refuse;
        setup.recording = datagram::TuioRecording::create(options.recordPath.toStdString(), overwrite, error);
        if (!setup.recording) {
            setup.error = programPrefix + QString::fromStdString(error);
            // The file may have appeared after refusal looked, so the same --force hint is added
            // when creation fails, force is off and the file exists.
            if (!options.force && QFileInfo::exists(options.recordPath))
                setup.error += QStringLiteral(" (add --force to overwrite it)");
            return setup;
        }
        // Applied after creation; the recording is not fed before the client's tap is set below.
        setup.recording->setSizeLimit(options.recordLimitBytes);
    }

    if (!options.forwardTargets.empty()) {
        setup.forwarder = std::make_unique<datagram::DatagramForwarder>(std::cerr);
        for (const datagram::ForwardTarget &target : options.forwardTargets) {
            std::string error;
            // The first target that fails ends setup; targets added before it stay in the
            // forwarder that is returned.
            if (!setup.forwarder->addTarget(target, error)) {
                setup.error = programPrefix + QStringLiteral("cannot forward to %1: %2")
                                                  .arg(QString::fromStdString(target.text), QString::fromStdString(error));
                return setup;
            }
        }
    }

    setup.client = std::make_unique<TUIO::TuioClient>(options.port, options.listenAddress.toStdString());
    std::vector<std::string> allowed;
    for (const QString &address : options.allowedSenders)
        allowed.push_back(address.toStdString());
    setup.client->setAllowedSenders(allowed);
    // Seconds become rounded milliseconds: 2.5 gives 2500 and 0.0004 gives 0.
    setup.client->setSourceTimeout(static_cast<int>(std::lround(options.sourceTimeoutSeconds * msPerSecond)));
    datagram::TuioRecording *recording = setup.recording.get();
    datagram::DatagramForwarder *forwarder = setup.forwarder.get();
    // A relay in a loop of relays would get its own datagrams back for ever.
    setup.client->setDropRelayEchoes(forwarder != nullptr);
    if (recording || forwarder) {
        // Forwarded first: the application behind is waiting for it, the file is not.
        // The recording keeps the socket's drops with the datagram after them, so that a file tells them from
        // the tracker's losses too.
        setup.client->setDatagramValueTap([recording, forwarder, recorded = std::uint64_t{0}](
                                              const datagram::Datagram &datagram) mutable {
            if (forwarder)
                forwarder->forward(datagram.data, datagram.size);
            if (recording) {
                // recorded is the highest socket drop count already written. With recorded 5 and
                // droppedHere 8, the datagram carries 3 and recorded becomes 8. If droppedHere
                // falls to 2, min keeps the subtraction at 0 and recorded stays 5.
                const std::uint64_t dropped = datagram.droppedHere - std::min(recorded, datagram.droppedHere);
                recorded = std::max(recorded, datagram.droppedHere);
                recording->record(datagram.data, datagram.size, datagram.sender.value_or(datagram::Endpoint{}),
                                  static_cast<std::uint32_t>(std::min<std::uint64_t>(dropped, UINT32_MAX)));
            }
        });
    }
    if (options.tcpPort > 0) {
        std::uint32_t address = 0;
        if (!options.listenAddress.isEmpty())
            datagram::Endpoint::parseAddress(options.listenAddress.toStdString(), address);
        auto tcp = std::make_unique<datagram::TcpSource>(say);
        std::string error;
        if (!tcp->listen(address, options.tcpPort, error)) {
            setup.error = programPrefix + QStringLiteral("cannot listen on TCP port %1: %2")
                                              .arg(options.tcpPort).arg(QString::fromStdString(error));
            // On error there must be no client, so the client built above is dropped.
            setup.client.reset();
            return setup;
        }
        std::cout << "listening to TUIO messages on TCP port " << tcp->port() << std::endl;
        setup.inputs.push_back(std::move(tcp));
    }
    for (const TrackerConnection &connection : options.connections) {
        if (connection.transport == TrackerConnection::Transport::Tcp) {
            auto tcp = std::make_unique<datagram::TcpSource>(say);
            tcp->connectTo(connection.endpoint, connection.url.toStdString());
            setup.inputs.push_back(std::move(tcp));
        } else {
            setup.inputs.push_back(std::make_unique<WebSocketSource>(QUrl(connection.url), say));
        }
    }
    // Inputs are added only after all of them are built, each by reference, so the vector keeps
    // owning them.
    for (const auto &input : setup.inputs)
        setup.client->addSource(*input);
    if (recording)
        std::cout << "recording received datagrams to " << options.recordPath.toStdString() << std::endl;
    if (forwarder) {
        std::string targets;
        for (const datagram::ForwardTarget &target : options.forwardTargets)
            targets += (targets.empty() ? "" : ", ") + target.text;
        std::cout << "forwarding received datagrams to " << targets << std::endl;
    }
    return setup;
}
