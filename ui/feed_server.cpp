/*
 * Wires loop_, service_ and the limits together, and stops the service on destruction.
 */
#include "feed_server.h"

FeedServer::FeedServer(QObject* parent, FeedIdleLimits limits)
    : QObject(parent), loop_(this), service_(&loop_, limits) {}

FeedServer::~FeedServer() { service_.Stop(); }
