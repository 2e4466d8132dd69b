#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "base/call_events.h"

namespace {

// A listener that notes its name in a shared journal and may act once
// inside its own call.
struct Listener : CallSubscriber {
  Listener(const char* name, std::vector<std::string>* journal) : name(name), journal(journal) {}
  void CallCompleted(const CallOutcome&) override {
    journal->push_back(std::string(name) + " call");
    if (inside) std::exchange(inside, nullptr)();
  }
  void Ringing(const RingEvent& ring) override {
    journal->push_back(std::string(name) + " ring " + std::to_string(ring.ring));
  }
  const char* name;
  std::vector<std::string>* journal;
  std::function<void()> inside;
};

class CallEventsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Listener* l : {&a, &b, &c}) UnsubscribeCalls(l);
  }
  std::vector<std::string> journal;
  Listener a{"a", &journal}, b{"b", &journal}, c{"c", &journal};
  CallOutcome outcome{};
};

TEST_F(CallEventsTest, ListenersHearInTheOrderTheySubscribedAndOnceEach) {
  SubscribeCalls(&b);
  SubscribeCalls(&a);
  SubscribeCalls(&b);
  PublishCall(outcome);
  PublishRing(RingEvent{2, true, ""});
  EXPECT_EQ(journal, (std::vector<std::string>{"b call", "a call", "b ring 2", "a ring 2"}));
  UnsubscribeCalls(&b);
  UnsubscribeCalls(&c);  // never subscribed
  journal.clear();
  PublishCall(outcome);
  EXPECT_EQ(journal, std::vector<std::string>{"a call"});
}

// From inside a call: one taken out is not called any more, one put in
// hears from the next event on, and one that takes itself out stays out.
TEST_F(CallEventsTest, ChangesMadeInsideACallCountFromTheirMoment) {
  SubscribeCalls(&a);
  SubscribeCalls(&b);
  a.inside = [this] {
    UnsubscribeCalls(&b);
    SubscribeCalls(&c);
    UnsubscribeCalls(&a);
  };
  PublishCall(outcome);
  EXPECT_EQ(journal, std::vector<std::string>{"a call"});
  journal.clear();
  PublishCall(outcome);
  EXPECT_EQ(journal, std::vector<std::string>{"c call"});
}

}  // namespace
