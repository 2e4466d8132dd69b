/*
 * Keeps one list of subscribers and hands each ring or finished call to them in turn, working from
 * a copy.
 */
#include "base/call_events.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CallSubscriber*> subscribers;

bool Subscribed(CallSubscriber* subscriber) {
  return std::find(subscribers.begin(), subscribers.end(), subscriber) != subscribers.end();
}

// Those subscribed when the event began, each still subscribed at its turn.
template <typename Call>
void Publish(Call call) {
  // A callback may change subscribers, which would invalidate iterators into it; the copy stays
  // fixed.
  const std::vector<CallSubscriber*> now = subscribers;
  for (CallSubscriber* subscriber : now) {
    // If A's callback unsubscribes B, B is skipped though still in the copy, so a removed pointer
    // is not called.
    if (Subscribed(subscriber)) call(subscriber);
  }
}

}  // namespace

void SubscribeCalls(CallSubscriber* subscriber) {
  if (subscriber && !Subscribed(subscriber)) subscribers.push_back(subscriber);
}

void UnsubscribeCalls(CallSubscriber* subscriber) {
  subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), subscriber),
                    subscribers.end());
}

void PublishCall(const CallOutcome& outcome) {
  Publish([&outcome](CallSubscriber* s) { s->CallCompleted(outcome); });
}

void PublishRing(const RingEvent& ring) {
  Publish([&ring](CallSubscriber* s) { s->Ringing(ring); });
}
