/*
 * Tests the graph that builds provider values lazily on first read, caches them, and disposes them
 * in reverse build order. It also covers async values whose lifetime follows their watchers. The
 * synchronous providers log build, dispose and destroy events to a shared journal, so tests can
 * compare exact orderings. The async providers run slowCount, which sleeps on a virtual clock, so
 * each test decides when a computation finishes. SetUp resets the shared counters and points
 * asyncTime at the fixture's clock, so slowCount can only run while a fixture is alive.
 */
#include "platform/platform_registry.h"
#include "state/app_graph.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltvpn;
using namespace std::chrono_literals;

namespace {

// Shared by every test and provider. SetUp clears it, and the teardown test clears it again just
// before the graph leaves scope, so only teardown events remain.
std::vector<std::string> journal;
// Counts only builds of first. OverrideReplacesBuilder relies on it staying 0 when the override
// supplies the value.
int builds = 0;

// Logs its construction and destruction, so object lifetimes appear in the journal interleaved
// with the onDispose callbacks.
struct Named {
    std::string name;
    explicit Named(std::string n) : name(std::move(n)) { journal.push_back("build " + name); }
    ~Named() { journal.push_back("destroy " + name); }
};

// Forms the chain first <- second <- third. Reading third builds first, then second, then third,
// because each builder reads its dependency before constructing its own value.
const Provider<Named> first{"first", [](GraphHandle& g) {
                                ++builds;
                                g.onDispose([] { journal.push_back("dispose first"); });
                                return std::make_unique<Named>("first");
                            }};
const Provider<Named> second{"second", [](GraphHandle& g) {
                                 g.graph().read(first);  // built from the first
                                 g.onDispose([] { journal.push_back("dispose second"); });
                                 return std::make_unique<Named>("second");
                             }};
const Provider<Named> third{"third", [](GraphHandle& g) {
                                g.graph().read(second);
                                return std::make_unique<Named>("third");
                            }};

// An async value whose computation the test completes by advancing a virtual clock.
test::VirtualTime* asyncTime = nullptr;
// Numbers each started computation from 1, so the returned value shows which run produced it. A
// test that sets it to 98 makes the next run number 99, and that run throws.
int computations = 0;
// Takes the clock pointer and its own number before the first suspension, so two overlapping runs
// get distinct numbers even though they finish at the same virtual moment.
QCoro::Task<int> slowCount(GraphHandle&) {
    auto* time = asyncTime;
    const int mine = ++computations;
    co_await time->sleep(100ms);
    if (mine == 99) throw UserError(QStringLiteral("Не авторизован"));
    co_return mine;
}
// The two providers differ only in the boolean. The tests show counted is dropped once unwatched,
// while kept survives without watchers.
const AsyncProvider<int> counted{"counted", true, slowCount};
const AsyncProvider<int> kept{"kept", false, slowCount};

class AppGraphTest : public ::testing::Test {
protected:
    // Runs before every test. The globals live at file scope, so they would otherwise carry state
    // from one test into the next.
    void SetUp() override {
        journal.clear();
        builds = 0;
        computations = 0;
        asyncTime = &time;
    }
    test::VirtualTime time;
    PlatformRegistry platform;
};

}  // namespace

// Two reads of third return the same object, and the extra read of first does not rebuild it. On
// destruction, values go in reverse build order (third, second, first), and each value's dispose
// callback runs before its destructor.
TEST_F(AppGraphTest, BuildsOnceOnFirstReadAndTearsDownInReverseOrder) {
    {
        AppGraph graph(platform);
        EXPECT_TRUE(journal.empty());
        auto& a = graph.read(third);
        auto& b = graph.read(third);
        EXPECT_EQ(&a, &b);
        graph.read(first);
        EXPECT_EQ(builds, 1);
        EXPECT_EQ(journal, (std::vector<std::string>{"build first", "build second", "build third"}));
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"destroy third", "dispose second", "destroy second",
                                                 "dispose first", "destroy first"}));
}

// flaky throws only on its first attempt, so the second read must retry the build instead of
// caching the failure. loop reads itself while building, which the graph reports as logic_error.
TEST_F(AppGraphTest, FailedBuildLeavesNothingBehindAndCycleIsReported) {
    static int attempts;
    attempts = 0;  // afresh on every run of the test (--gtest_repeat)
    static const Provider<Named> flaky{"flaky", [](GraphHandle&) -> std::unique_ptr<Named> {
                                           if (++attempts == 1) throw std::runtime_error("store locked");
                                           return std::make_unique<Named>("flaky");
                                       }};
    static const Provider<Named> loop{"loop", [](GraphHandle& g) {
                                          g.graph().read(loop);
                                          return std::make_unique<Named>("loop");
                                      }};
    AppGraph graph(platform);
    EXPECT_THROW(graph.read(flaky), std::runtime_error);
    EXPECT_EQ(graph.read(flaky).name, "flaky");
    EXPECT_THROW(graph.read(loop), std::logic_error);
}

// The override replaces first's builder for this graph only. second is built on the fake, and the
// real builder, which would bump builds, never runs.
TEST_F(AppGraphTest, OverrideReplacesBuilder) {
    AppGraph graph(platform);
    graph.overrideWith(first, [](GraphHandle&) { return std::make_unique<Named>("fake"); });
    EXPECT_EQ(graph.read(second).name, "second");
    EXPECT_EQ(graph.read(first).name, "fake");
    EXPECT_EQ(builds, 0);
}

// The first watch creates counted, the second shares it, and the entry disappears only after both
// watches are gone. Watching again starts a new computation, numbered 2.
TEST_F(AppGraphTest, AutoDisposedValueLivesWhileWatchedAndRebuildsAfter) {
    AppGraph graph(platform);
    EXPECT_EQ(graph.currentValueOrNothing(counted), std::nullopt);
    EXPECT_FALSE(graph.isAlive(&counted));
    {
        auto w1 = graph.watch(counted);
        auto w2 = graph.watch(counted);
        EXPECT_EQ(&w1.value(), &w2.value());
        EXPECT_TRUE(w1->isLoading());
        EXPECT_EQ(graph.currentValueOrNothing(counted), std::nullopt);  // loading: nothing, no wait
        int changes = 0;
        auto sub = w1->listen([&] { ++changes; });
        // Completes the 100 ms sleep. The listener fires once, when the value turns from loading
        // to 1.
        time.advance(100ms);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(graph.currentValueOrNothing(counted), 1);
        w1.reset();
        EXPECT_TRUE(graph.isAlive(&counted));  // w2 still watches
    }
    EXPECT_FALSE(graph.isAlive(&counted));
    auto again = graph.watch(counted);
    time.advance(100ms);
    EXPECT_EQ(again->currentValueOrNothing(), 2);
    EXPECT_EQ(computations, 2);
}

// Both computations finish at the same virtual moment. The refresh's result, 2, must end up in
// both the returned task and the watched value, so the watch's own run, 1, must not overwrite it.
TEST_F(AppGraphTest, RefreshReturnsTheNewValueAndNewestComputationWins) {
    AppGraph graph(platform);
    auto watch = graph.watch(counted);  // computation 1 starts
    auto refreshed = graph.refresh(counted);  // computation 2 starts
    time.advance(100ms);
    ASSERT_TRUE(refreshed.isReady());
    EXPECT_EQ(QCoro::waitFor(refreshed), 2);
    EXPECT_EQ(watch->currentValueOrNothing(), 2);  // the older result did not overwrite it
}

// With no watcher, refresh keeps the entry alive only until its computation ends.
TEST_F(AppGraphTest, RefreshOfUnwatchedEntryBuildsItForTheDurationOnly) {
    AppGraph graph(platform);
    auto refreshed = graph.refresh(counted);
    EXPECT_TRUE(graph.isAlive(&counted));
    time.advance(100ms);
    EXPECT_EQ(QCoro::waitFor(refreshed), 1);
    EXPECT_FALSE(graph.isAlive(&counted));
}

// Starting the counter at 98 makes this run number 99, which throws UserError. The watch then
// reports the error phase with the error's text and no value.
TEST_F(AppGraphTest, ErrorBecomesErrorStateWithUserText) {
    computations = 98;
    AppGraph graph(platform);
    auto watch = graph.watch(counted);
    time.advance(100ms);
    EXPECT_EQ(watch->phase(), AsyncValue<int>::Phase::error);
    EXPECT_EQ(watch->errorMessage(), QStringLiteral("Не авторизован"));
    EXPECT_EQ(watch->currentValueOrNothing(), std::nullopt);
}

// kept stays alive after its only watch ends, and its computation still completes. read then
// returns it, while read of the never-watched counted throws logic_error.
TEST_F(AppGraphTest, KeptAsyncValueSurvivesWithoutWatchers) {
    AppGraph graph(platform);
    { auto w = graph.watch(kept); }
    time.advance(100ms);
    EXPECT_TRUE(graph.isAlive(&kept));
    EXPECT_EQ(graph.read(kept).currentValueOrNothing(), 1);
    EXPECT_THROW(graph.read(counted), std::logic_error);
}

TEST_F(AppGraphTest, DisposalDuringComputationDropsTheResultSafely) {
    AppGraph graph(platform);
    { auto w = graph.watch(counted); }
    EXPECT_FALSE(graph.isAlive(&counted));
    time.advance(100ms);  // resumes into a disposed value: must not publish or crash
    EXPECT_EQ(graph.currentValueOrNothing(counted), std::nullopt);
}

// The refresh task is held past the graph's destruction. The test only requires that it still
// completes.
TEST_F(AppGraphTest, ARefreshThatOutlivesTheGraphEndsWithoutTouchingIt) {
    auto graph = std::make_unique<AppGraph>(platform);
    auto refreshed = graph->refresh(counted);
    graph.reset();
    time.advance(100ms);  // the computation ends after the graph is gone
    EXPECT_TRUE(refreshed.isReady());
}
