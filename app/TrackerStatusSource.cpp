#include "app/TrackerStatusSource.h"

#include "tuio/TuioClient.h"

TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client)
{
    return [&client] { return client.status(); };
}
