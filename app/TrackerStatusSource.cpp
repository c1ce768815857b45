#include "app/TrackerStatusSource.h"

#include "tuio/TuioClient.h"

TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client, const std::string &correction)
{
    if (correction.empty())
        return [&client] { return client.status(); };
    return [&client, correction] {
        TrackerStatus status = client.status();
        status.correction = correction;
        return status;
    };
}
