// The connections a socket server on the front end's loop keeps (the feed
// and control services): each owned by the server, found by its descriptor
// when the loop says it is readable. UI thread, as the servers are.
#pragma once

#include <memory>
#include <vector>

#include "base/event_loop.h"
#include "platform/clock.h"
#include "platform/feed_socket.h"

// Takes one peer waiting on listenFd into a new connection (its fd, its
// last activity now) at the end of connections, watched on loop for client.
// The connection, or nullptr with *more as FeedAccept leaves it (0: nobody
// waits; 1: a peer was refused or failed, try again).
template <class Connection>
Connection* AcceptConnection(int listenFd, int* more, EventLoop* loop, LoopClient* client,
                             std::vector<std::unique_ptr<Connection>>* connections) {
  int fd = FeedAccept(listenFd, more);
  if (fd < 0) return nullptr;
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  connection->lastMs = PlatMonotonicMs();
  Connection* made = connection.get();
  connections->push_back(std::move(connection));
  loop->Watch(fd, client);
  return made;
}

// The connection whose descriptor is fd, or nullptr (one closed meanwhile).
template <class Connection>
Connection* ConnectionWithFd(const std::vector<std::unique_ptr<Connection>>& connections, int fd) {
  for (const auto& c : connections) {
    if (c->fd == fd) return c.get();
  }
  return nullptr;
}
