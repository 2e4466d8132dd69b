// The main window's ear for other processes: the core's feed service
// (app/feed_service.h, where its rules are) run by the UI thread's Qt event
// loop. UI thread only.
#pragma once

#include <QObject>

#include "app/feed_service.h"
#include "qt_event_loop.h"

class FeedServer : public QObject {
 public:
  explicit FeedServer(QObject* parent = nullptr, FeedIdleLimits limits = {});
  ~FeedServer() override;

  // Starts listening; false (with PlatLastError set) when the socket cannot
  // be made. The program runs on without it.
  bool Start() { return service_.Start(); }
  void Stop() { service_.Stop(); }
  bool Listening() const { return service_.Listening(); }
  int OpenConnections() const { return service_.OpenConnections(); }
  // Connections whose lines wait for room in the queue.
  int WaitingConnections() const { return service_.WaitingConnections(); }

 private:
  QtEventLoop loop_;
  FeedService service_;
};
