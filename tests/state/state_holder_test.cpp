/*
 * Tests StateHolder through a subclass that makes setState public. Listeners receive the previous
 * and next records in subscription order. Selector listeners fire only when the selected part
 * changes. Registration handles stop notifications once cancelled or destroyed, even partway
 * through a notification or after the holder is gone.
 */
#include "base/state_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltvpn;

namespace {
struct Record {
    int stage = 0;
    std::string location;
};

// Starts from a default Record (stage 0, empty location) and only re-exports setState, so tests
// can publish records directly.
class Holder : public StateHolder<Record> {
public:
    Holder() : StateHolder(Record{}) {}
    using StateHolder::setState;
};
}  // namespace

TEST(StateHolder, ListenersSeePreviousAndNextInSubscriptionOrder) {
    Holder holder;
    std::vector<std::string> calls;
    auto a = holder.listen([&](const Record& prev, const Record& next) {
        calls.push_back("a:" + std::to_string(prev.stage) + "->" + std::to_string(next.stage));
    });
    auto b = holder.listen([&](const Record&, const Record& next) {
        calls.push_back("b:" + std::to_string(next.stage));
        // The published record is already in place when listeners run.
        EXPECT_EQ(holder.state().stage, next.stage);
    });
    holder.setState({1, "x"});
    holder.setState({2, "x"});
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0->1", "b:1", "a:1->2", "b:2"}));
}

// All five setState calls notify the plain listener, including the repeated {3, "de"}. The
// location selector fires only on real changes: {1, ""} keeps the initial empty location, so it
// fires for "" to "de" and "de" to "nl" only.
TEST(StateHolder, EqualRecordStillNotifiesButSelectorOnlyOnChange) {
    Holder holder;
    int any = 0;
    std::vector<std::string> locations;
    auto all = holder.listen([&](const Record&, const Record&) { ++any; });
    auto selected = holder.listen([](const Record& r) { return r.location; },
                                  std::function<void(const std::string&, const std::string&)>(
                                      [&](const std::string& prev, const std::string& next) {
                                          locations.push_back(prev + ">" + next);
                                      }));
    holder.setState({1, ""});
    holder.setState({2, "de"});
    holder.setState({3, "de"});
    holder.setState({3, "de"});
    holder.setState({4, "nl"});
    EXPECT_EQ(any, 5);
    EXPECT_EQ(locations, (std::vector<std::string>{">de", "de>nl"}));
}

// first cancels secondSub during the same setState, before secondSub's turn, so second is never
// called. scoped is destroyed at the end of its block, which unsubscribes it before the next
// setState.
TEST(StateHolder, DroppedOrCancelledListenerIsNotCalledEvenMidNotification) {
    Holder holder;
    int second = 0;
    Registration secondSub;
    auto first = holder.listen([&](const Record&, const Record&) { secondSub.cancel(); });
    secondSub = holder.listen([&](const Record&, const Record&) { ++second; });
    holder.setState({1, ""});
    EXPECT_EQ(second, 0);
    {
        auto scoped = holder.listen([&](const Record&, const Record&) { ++second; });
    }
    holder.setState({2, ""});
    EXPECT_EQ(second, 0);
}

// Registration is default-constructible and assignable, so the handle can be declared outside the
// holder's scope and cancelled after the holder is destroyed.
TEST(StateHolder, SubscriptionMayOutliveHolder) {
    Registration sub;
    {
        Holder holder;
        sub = holder.listen([](const Record&, const Record&) {});
    }
    sub.cancel();  // must not touch the destroyed holder
    SUCCEED();
}
