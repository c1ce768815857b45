#include "app/TrackerStatusSource.h"

#include "tuio/TuioClient.h"

namespace {

TrackerStatus trackerStatusOf(const TUIO::TuioClient::Status &status)
{
    TrackerStatus shown;
    shown.sender = QString::fromStdString(status.sender);
    shown.source = QString::fromStdString(status.source);
    shown.framesPerSecond = status.framesPerSecond;
    shown.cursors = status.cursors;
    shown.objects = status.objects;
    shown.lateFrames = status.lateFrames;
    shown.malformedDatagrams = status.malformedDatagrams;
    shown.droppedDatagrams = status.droppedSenderDatagrams;
    shown.msSinceLastFrame = status.msSinceLastFrame;
    return shown;
}

} // namespace

TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client)
{
    return [&client] { return trackerStatusOf(client.status()); };
}
