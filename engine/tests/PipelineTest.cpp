// The scheduler and its queues with stages of our own making: order and counts through stages of
// different speeds, bounded queues, a failing stage, and Stop and Pause reaching every stage.

#include "EngineError.h"
#include "PipelineScheduler.h"
#include "StageQueue.h"
#include "TaskControl.h"
#include "Timestamps.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace engine;
using namespace std::chrono_literals;

namespace {

constexpr int kFrames = 120;

StreamItem numbered(int64_t n) {
    StreamItem item;
    item.frame = makeFrame();
    item.frame->pts = n;
    return item;
}

int threadsOfThisProcess() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// source -> relay -> sink, where each stage can be slowed down; the sink checks the order.
struct Chain {
    TaskControl control;
    PipelineScheduler scheduler{control, tpNormal};
    StageQueue& first = scheduler.addQueue(3);
    StageQueue& second = scheduler.addQueue(3);
    std::atomic<int64_t> sent{0}, relayed{0}, received{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<size_t> deepest{0};
    int failAt = -1; // the relay fails at this frame

    void stage(std::chrono::microseconds sourceDelay, std::chrono::microseconds relayDelay,
               std::chrono::microseconds sinkDelay) {
        scheduler.addStage([this, sourceDelay] {
            for (int64_t n = 0; n < kFrames; ++n) {
                if (!control.waitWhilePaused())
                    return;
                std::this_thread::sleep_for(sourceDelay);
                PipelineScheduler::send(first, numbered(n));
                ++sent;
                deepest = std::max(deepest.load(), first.size());
            }
            PipelineScheduler::send(first, StreamItem::endOf());
        });
        scheduler.addStage([this, relayDelay] {
            for (;;) {
                if (!control.waitWhilePaused())
                    return;
                StreamItem item = PipelineScheduler::receive(first);
                if (item.end)
                    break;
                if (item.frame->pts == failAt)
                    throw EngineError(Stage::Encode, QStringLiteral("编码器出错"),
                                      QStringLiteral("fake.avi"));
                std::this_thread::sleep_for(relayDelay);
                PipelineScheduler::send(second, std::move(item));
                ++relayed;
            }
            PipelineScheduler::send(second, StreamItem::endOf());
        });
        scheduler.addStage([this, sinkDelay] {
            int64_t expected = 0;
            for (;;) {
                if (!control.waitWhilePaused())
                    return;
                StreamItem item = PipelineScheduler::receive(second);
                if (item.end)
                    break;
                if (item.frame->pts != expected++)
                    ++outOfOrder;
                std::this_thread::sleep_for(sinkDelay);
                ++received;
            }
        });
    }
};

TEST(Pipeline, StagesOfDifferentSpeedsKeepOrderAndCount) {
    struct Speeds {
        const char* name;
        std::chrono::microseconds source, relay, sink;
    };
    const Speeds cases[] = {
        {"slow middle stage", 0us, 1500us, 0us},
        {"slow last stage", 0us, 0us, 1500us},
        {"slow first stage", 1500us, 0us, 0us},
    };
    for (const Speeds& c : cases) {
        Chain chain;
        chain.stage(c.source, c.relay, c.sink);
        chain.scheduler.run();
        EXPECT_EQ(chain.sent.load(), kFrames) << c.name;
        EXPECT_EQ(chain.received.load(), kFrames) << c.name;
        EXPECT_EQ(chain.outOfOrder.load(), 0) << c.name;
        EXPECT_LE(chain.deepest.load(), 3u) << c.name << ": a queue grew past its bound";
    }
}

TEST(Pipeline, AFailingStageEndsTheRunWithItsMessageAndLeavesNoThread) {
    const int before = threadsOfThisProcess();
    Chain chain;
    chain.failAt = 40;
    chain.stage(0us, 0us, 1000us);
    try {
        chain.scheduler.run();
        FAIL() << "the failure was not reported";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("编码器出错"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("fake.avi"))) << e.what();
    }
    EXPECT_EQ(chain.relayed.load(), 40);
    EXPECT_LE(chain.received.load(), 40);
    EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(Pipeline, StopReachesStagesThatWaitAndStagesThatWork) {
    // The source waits on a full queue behind a sink that never reads; the relay works.
    const int before = threadsOfThisProcess();
    TaskControl control;
    PipelineScheduler scheduler(control, tpNormal);
    StageQueue& full = scheduler.addQueue(2);
    StageQueue& never = scheduler.addQueue(2);
    std::atomic<int> busyRounds{0};
    scheduler.addStage([&] {
        for (int64_t n = 0;; ++n)
            PipelineScheduler::send(full, numbered(n));
    });
    scheduler.addStage([&] {
        while (control.waitWhilePaused()) {
            ++busyRounds;
            std::this_thread::sleep_for(1ms);
        }
    });
    scheduler.addStage([&] { PipelineScheduler::receive(never); });
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        control.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(scheduler.run(), TaskStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
    stopper.join();
    EXPECT_GT(busyRounds.load(), 0);
    EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(Pipeline, PauseHoldsEveryStageAndResumeFinishes) {
    Chain chain;
    chain.stage(500us, 500us, 500us);
    std::thread runner([&] { chain.scheduler.run(); });
    while (chain.received.load() < 10)
        std::this_thread::sleep_for(1ms);
    chain.control.pause();
    std::this_thread::sleep_for(50ms); // items already on their way settle
    const int64_t sent = chain.sent, relayed = chain.relayed, received = chain.received;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(chain.sent.load(), sent);
    EXPECT_EQ(chain.relayed.load(), relayed);
    EXPECT_EQ(chain.received.load(), received);
    EXPECT_LT(received, kFrames);
    chain.control.resume();
    runner.join();
    EXPECT_EQ(chain.received.load(), kFrames);
    EXPECT_EQ(chain.outOfOrder.load(), 0);
}

TEST(Pipeline, AStopBeforeTheRunEndsItAtOnce) {
    Chain chain;
    chain.control.stop();
    chain.stage(0us, 0us, 0us);
    EXPECT_THROW(chain.scheduler.run(), TaskStopped);
    EXPECT_LT(chain.received.load(), kFrames);
}

TEST(Pipeline, AWaitingConsumerGetsAShortStreamAndItsEnd) {
    // Consumers are woken in batches of half the queue; a stream shorter than a batch must
    // still arrive whole, with its end.
    StageQueue queue(8);
    std::vector<int64_t> got;
    bool ended = false;
    std::thread consumer([&] {
        for (;;) {
            std::optional<StreamItem> item = queue.pop();
            if (!item || item->end) {
                ended = item.has_value();
                return;
            }
            got.push_back(item->frame->pts);
        }
    });
    std::this_thread::sleep_for(50ms); // the consumer waits on the empty queue
    for (int64_t n = 0; n < 3; ++n)
        ASSERT_TRUE(queue.push(numbered(n)));
    ASSERT_TRUE(queue.push(StreamItem::endOf()));
    consumer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 2}));
}

} // namespace

// A decoded frame's time far off its stream's course goes on where the stream goes on; times
// within the file, small steps back and the course of a file of unknown length stay.
TEST(TimeJump, OnlyDamagedTimesAreMoved) {
    constexpr AVRational ms{1, 1000};
    constexpr int64_t kEnd = 60'000'000; // the file says 60 s
    struct Case {
        int64_t pts, expected, fileEndUs;
        bool moved;
    } cases[] = {
        {20'000, 10'000, kEnd, false},        // a gap of 10 s inside the file: a pause
        {59'000, 1'000, kEnd, false},         // far ahead but within the file
        {90'000, 1'000, kEnd, true},          // far ahead and past the end
        {75'000, 69'000, kEnd, false},        // past the end, but only a few seconds on
        {3'000'000, 1'000, -1, false},        // unknown length: under an hour ahead stays
        {4'000'000, 1'000, -1, true},         //                 more than an hour ahead does not
        {5'000, 8'000, kEnd, false},          // a little back
        {-39'486'000, 1'000, kEnd, true},     // hours back
        {40'000'000, 20'000'000, -1, true},   // hours on, unknown length
        {AV_NOPTS_VALUE, 1'000, kEnd, false}, // no time at all is not this rule's business
    };
    for (const Case& c : cases) {
        const int64_t got = ts::repairTimeJump(c.pts, c.expected, c.fileEndUs, ms);
        EXPECT_EQ(got, c.moved ? c.expected : c.pts) << c.pts << " after " << c.expected;
    }
}
