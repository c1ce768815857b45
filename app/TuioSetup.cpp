#include "app/TuioSetup.h"

#include "tuio/TuioClient.h"
#include "tuio/TuioRecording.h"
#include "tuio/UdpReceiver.h"

#include <QFileInfo>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double msPerSecond = 1000.0;
const QString programPrefix = QStringLiteral("scrivana: ");

} // namespace

TuioSetup::TuioSetup() = default;
TuioSetup::TuioSetup(TuioSetup &&) noexcept = default;
TuioSetup::~TuioSetup() = default;

TuioSetup TuioSetup::create(const LaunchOptions &options)
{
    TuioSetup setup;
    if (!options.listenAddress.isEmpty()) {
        // Checked before the client binds, which can say only that it could not.
        std::uint32_t address = 0;
        std::string reason = "it is not an IPv4 address";
        if (!TUIO::Endpoint::parseAddress(options.listenAddress.toStdString(), address)
            || !TUIO::UdpReceiver::checkListenAddress(address, reason)) {
            setup.error = programPrefix + QStringLiteral("cannot listen on %1: %2")
                                              .arg(options.listenAddress, QString::fromStdString(reason));
            return setup;
        }
    }
    if (!options.recordPath.isEmpty()) {
        std::string error;
        const auto overwrite = options.force ? TUIO::TuioRecording::Overwrite::Allow
                                             : TUIO::TuioRecording::Overwrite::Refuse;
        setup.recording = TUIO::TuioRecording::create(options.recordPath.toStdString(), overwrite, error);
        if (!setup.recording) {
            setup.error = programPrefix + QString::fromStdString(error);
            if (!options.force && QFileInfo::exists(options.recordPath))
                setup.error += QStringLiteral(" (add --force to overwrite it)");
            return setup;
        }
        setup.recording->setSizeLimit(options.recordLimitBytes);
    }

    setup.client = std::make_unique<TUIO::TuioClient>(options.port, options.listenAddress.toStdString());
    std::vector<std::string> allowed;
    for (const QString &address : options.allowedSenders)
        allowed.push_back(address.toStdString());
    setup.client->setAllowedSenders(allowed);
    setup.client->setSourceTimeout(static_cast<int>(std::lround(options.sourceTimeoutSeconds * msPerSecond)));
    if (TUIO::TuioRecording *recording = setup.recording.get()) {
        setup.client->setDatagramTap([recording](const char *data, int size, const TUIO::Endpoint &sender) {
            recording->record(data, static_cast<std::size_t>(size), sender);
        });
        std::cout << "recording received datagrams to " << options.recordPath.toStdString() << std::endl;
    }
    return setup;
}
