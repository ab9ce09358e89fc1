#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/actorlib/ActorLib.h"

using namespace ActorLib;

namespace {

// Counts deletions so tests can show that the library deletes no payload.
struct Payload {
    static std::atomic<int> deleted;
    int producer = 0;
    int sequence = 0;
    int roundTrips = 0;
    ~Payload() { ++deleted; }
};
std::atomic<int> Payload::deleted{0};

struct Other {
    int value = 7;
};

// Records what reached it, in order, on its own thread.
class Recorder : public SimpleActor {
public:
    struct Entry {
        int code;
        Actor* sender;
        void* payload;
    };

    std::vector<std::string> events; // "init", "msg", "quit"
    std::vector<Entry> entries;
    std::thread::id initThread;
    std::thread::id handleThread;

protected:
    void init() override
    {
        initThread = std::this_thread::get_id();
        events.push_back("init");
    }
    void handleMessage(Message* message) override
    {
        handleThread = std::this_thread::get_id();
        events.push_back("msg");
        entries.push_back({message->code, message->sender, message->payload});
    }
    void quit() override { events.push_back("quit"); }
};

void send(MessageReceiver* target, int code)
{
    Message message(nullptr, code);
    target->receive(&message);
}

// Emits `count` tagged payloads to its listener when told to (code 1).
class Producer : public SimpleActor {
public:
    Producer(int id, int count) : m_payloads(count)
    {
        for (int i = 0; i < count; ++i) {
            m_payloads[i].producer = id;
            m_payloads[i].sequence = i;
        }
    }

protected:
    void handleMessage(Message*) override
    {
        for (auto& payload : m_payloads)
            emit(2, unique_ptr<Payload>(&payload));
    }

private:
    std::vector<Payload> m_payloads;
};

// Checks that each sender's payloads arrive in sequence; tells `done` when all came.
class OrderChecker : public SimpleActor {
public:
    OrderChecker(int producers, int perProducer, Receiver* done)
        : next(producers, 0), m_total(producers * perProducer), m_done(done)
    {
    }
    std::vector<int> next;
    int outOfOrder = 0;
    int wrongType = 0;
    int received = 0;

protected:
    void handleMessage(Message* message) override
    {
        Payload* payload = safe_cast<Payload>(message);
        if (payload == nullptr || message->code != 7) {
            ++wrongType;
            return;
        }
        if (payload->sequence != next[payload->producer])
            ++outOfOrder;
        next[payload->producer] = payload->sequence + 1;
        if (++received == m_total)
            send(m_done, 99);
    }

private:
    int m_total;
    Receiver* m_done;
};

TEST(ActorLibOrder, FourProducersKeepTheirOrderAtOneReceiver)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 100000;
    const int deletedBefore = Payload::deleted;
    Receiver done;
    OrderChecker checker(kProducers, kPerProducer, &done);
    std::vector<std::unique_ptr<Producer>> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.push_back(std::make_unique<Producer>(p, kPerProducer));
        producers.back()->addListener(2, &checker, 7);
    }
    checker.start();
    for (auto& producer : producers) {
        producer->start();
        send(producer.get(), 1);
    }
    Message message;
    done.poll(&message);
    EXPECT_EQ(message.code, 99);
    for (auto& producer : producers) {
        send(producer.get(), kQuit);
        producer->join();
    }
    send(&checker, kQuit);
    checker.join();

    EXPECT_EQ(checker.received, kProducers * kPerProducer);
    EXPECT_EQ(checker.outOfOrder, 0);
    EXPECT_EQ(checker.wrongType, 0);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(checker.next[p], kPerProducer);
    producers.clear();
    // Only the producers' own vectors deleted their payloads.
    EXPECT_EQ(Payload::deleted - deletedBefore, kProducers * kPerProducer);
}

TEST(ActorLibLifecycle, InitRunsOnTheActorThreadBeforeMessagesQueuedBeforeStart)
{
    Recorder actor;
    send(&actor, 5);
    send(&actor, 6);
    actor.start();
    send(&actor, kQuit);
    actor.join();
    EXPECT_EQ(actor.events, (std::vector<std::string>{"init", "msg", "msg", "quit"}));
    EXPECT_NE(actor.initThread, std::this_thread::get_id());
    EXPECT_EQ(actor.initThread, actor.handleThread);
}

TEST(ActorLibLifecycle, QuitComesAfterEverythingQueuedBeforeItAndNothingAfter)
{
    Recorder actor;
    for (int i = 0; i < 1000; ++i)
        send(&actor, i);
    send(&actor, kQuit);
    send(&actor, 5000);
    actor.start();
    actor.join();
    ASSERT_EQ(actor.entries.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(actor.entries[i].code, i);
    EXPECT_EQ(actor.events.back(), "quit");
}

TEST(ActorLibLifecycle, JoinWithoutStartReturnsAndJoinTwiceIsHarmless)
{
    Recorder never;
    never.join();
    never.join();

    Recorder actor;
    actor.start();
    send(&actor, kQuit);
    actor.join();
    actor.join();
    EXPECT_EQ(actor.events, (std::vector<std::string>{"init", "quit"}));
}

TEST(ActorLibLifecycle, ReceiveAfterTheThreadEndedIsSafeAndDeletesNothing)
{
    const int deletedBefore = Payload::deleted;
    Payload payload;
    {
        Recorder actor;
        actor.start();
        send(&actor, kQuit);
        actor.join();
        TypedMessage<Payload> late(3, unique_ptr<Payload>(&payload));
        actor.receive(&late);
        EXPECT_TRUE(actor.entries.empty());
    }
    EXPECT_EQ(Payload::deleted, deletedBefore);
}

TEST(ActorLibLifecycle, HooksRunOnStartAndJoin)
{
    struct Hooked : SimpleActor {
        std::atomic<int> started{0};
        int joined = 0;
        void startHook() override { ++started; }
        void joinHook() override { ++joined; }
    } actor;
    actor.start();
    EXPECT_EQ(actor.started, 1);
    send(&actor, kQuit);
    actor.join();
    actor.join();
    EXPECT_EQ(actor.joined, 1);
}

TEST(ActorLibEmit, ListenerGetsItsCodeTheSenderAndThePayload)
{
    Recorder target;
    SimpleActor source;
    source.addListener(2, &target, 40);
    source.addListener(3, &target, 41);
    EXPECT_EQ(source.receiverCode(2), 40);
    EXPECT_EQ(source.receiverCode(9), 9);

    Payload payload;
    source.emit(2, unique_ptr<Payload>(&payload));
    source.emit(3);
    source.emit(9); // nobody listens: dropped
    target.start();
    send(&target, kQuit);
    target.join();
    ASSERT_EQ(target.entries.size(), 2u);
    EXPECT_EQ(target.entries[0].code, 40);
    EXPECT_EQ(target.entries[0].sender, &source);
    EXPECT_EQ(target.entries[0].payload, &payload);
    EXPECT_EQ(target.entries[1].code, 41);
    EXPECT_EQ(target.entries[1].payload, nullptr);
}

TEST(ActorLibEmit, LaterListenerForACodeReplacesTheFirst)
{
    Receiver first, second;
    SimpleActor source;
    source.addListener(2, &first, 1);
    source.addListener(2, &second, 5);
    source.emit(2);
    Message message;
    second.poll(&message);
    EXPECT_EQ(message.code, 5);
}

TEST(ActorLibMessage, SafeCastChecksThePayloadType)
{
    Payload payload;
    Other other;
    TypedMessage<Payload> typed(1, unique_ptr<Payload>(&payload));
    TypedMessage<Other> otherTyped(1, unique_ptr<Other>(&other));
    Message control(nullptr, kStart);

    EXPECT_EQ(safe_cast<Payload>(&typed), &payload);
    EXPECT_EQ(safe_cast<Other>(&typed), nullptr);
    EXPECT_EQ(safe_cast<Other>(&otherTyped), &other);
    EXPECT_EQ(safe_cast<Payload>(&control), nullptr);
    EXPECT_STREQ(control.typeName, "");
    // A copy (what a queue holds) keeps the type.
    Message copy = typed;
    EXPECT_EQ(safe_cast<Payload>(&copy), &payload);
}

TEST(ActorLibMessage, UniquePtrCopyMovesThePointerAndNeverDeletes)
{
    const int deletedBefore = Payload::deleted;
    Payload payload;
    {
        unique_ptr<Payload> a(&payload);
        unique_ptr<Payload> b(a);
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(b.get(), &payload);
        unique_ptr<Payload> c;
        c = b;
        EXPECT_FALSE(b);
        EXPECT_EQ(c->sequence, 0);
        EXPECT_EQ(c.release(), &payload);
        EXPECT_FALSE(c);
    }
    EXPECT_EQ(Payload::deleted, deletedBefore);
}

TEST(ActorLibMessage, FourCharacterCodesReadAsBigEndianInts)
{
    EXPECT_EQ(fourcc("quit"), 0x71756974);
    EXPECT_EQ(kStart, 0x73747274);
    EXPECT_EQ(fourcc("pawd"), 0x70617764);
}

TEST(ActorLibReceiver, PollWaitsForAMessageFromAnotherThread)
{
    Receiver receiver;
    Payload payload;
    std::thread sender([&] {
        TypedMessage<Payload> message(fourcc("pawd"), unique_ptr<Payload>(&payload));
        receiver.receive(&message);
    });
    Message got;
    receiver.poll(&got);
    sender.join();
    EXPECT_EQ(got.code, fourcc("pawd"));
    EXPECT_EQ(safe_cast<Payload>(&got), &payload);
}

TEST(ActorLibFailure, AnExceptionIsReportedAndTheActorGoesOn)
{
    struct Throwing : SimpleActor {
        std::vector<int> handled;
        std::vector<std::string> failures;
        void handleMessage(Message* message) override
        {
            if (message->code == 13)
                throw std::runtime_error("bad frame");
            handled.push_back(message->code);
        }
    } actor;
    actor.setFailureObserver([&actor](std::string const& what) { actor.failures.push_back(what); });
    actor.start();
    send(&actor, 1);
    send(&actor, 13);
    send(&actor, 2);
    send(&actor, kQuit);
    actor.join();
    EXPECT_EQ(actor.handled, (std::vector<int>{1, 2}));
    EXPECT_EQ(actor.failures, (std::vector<std::string>{"bad frame"}));
}

// Two payloads bounce between two actors; each hop is one emit.
class Bouncer : public SimpleActor {
public:
    Bouncer(int roundTrips, Receiver* done) : m_limit(roundTrips), m_done(done) {}
    std::atomic<int>* total = nullptr;

protected:
    void handleMessage(Message* message) override
    {
        Payload* payload = safe_cast<Payload>(message);
        if (payload == nullptr)
            return;
        if (m_done != nullptr) {
            ++payload->roundTrips;
            if (total->fetch_add(1) + 1 >= m_limit) {
                TypedMessage<Payload> out(1, unique_ptr<Payload>(payload));
                m_done->receive(&out);
                return;
            }
        }
        emit(1, unique_ptr<Payload>(payload));
    }

private:
    int m_limit;
    Receiver* m_done;
};

TEST(ActorLibPingPong, TwoPayloadsMakeAMillionRoundTripsWithoutDeadlock)
{
    constexpr int kRoundTrips = 1000000;
    const int deletedBefore = Payload::deleted;
    Receiver done;
    std::atomic<int> total{0};
    Bouncer ping(kRoundTrips, &done);
    Bouncer pong(kRoundTrips, nullptr);
    ping.total = &total;
    ping.addListener(1, &pong, 1);
    pong.addListener(1, &ping, 1);
    Payload a, b;
    ping.start();
    pong.start();
    TypedMessage<Payload> first(1, unique_ptr<Payload>(&a));
    TypedMessage<Payload> second(1, unique_ptr<Payload>(&b));
    ping.receive(&first);
    pong.receive(&second);

    Message finished;
    done.poll(&finished);
    send(&ping, kQuit);
    send(&pong, kQuit);
    ping.join();
    pong.join();
    // The other payload may have been between hops when the limit came; both made trips.
    EXPECT_GE(total.load(), kRoundTrips);
    EXPECT_GT(a.roundTrips, 0);
    EXPECT_GT(b.roundTrips, 0);
    EXPECT_EQ(a.roundTrips + b.roundTrips, total.load());
    EXPECT_EQ(Payload::deleted, deletedBefore);
}

std::string readComm(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

TEST(ActorLibNames, ThreadNamesShowInProc)
{
    struct Named : SimpleActor {
        std::atomic<pid_t> tid{0};
        void init() override { tid = static_cast<pid_t>(syscall(SYS_gettid)); }
    };
    const std::pair<std::string, std::string> cases[] = {
        {"capture", "capture"},
        {"cursorCapture", "cursorCapture"},
        {"handler", "handler"},
        {"aVeryLongActorNameIndeed", "aVeryLongActorN"},
    };
    for (auto const& [given, shown] : cases) {
        Named actor;
        actor.setName(given);
        actor.start();
        while (actor.tid == 0)
            std::this_thread::yield();
        // The name is set before init, so it shows while the actor waits for messages.
        std::vector<std::string> names;
        for (auto const& task : std::filesystem::directory_iterator("/proc/self/task"))
            names.push_back(readComm(std::stoi(task.path().filename().string())));
        EXPECT_EQ(readComm(actor.tid), shown) << given;
        EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << given;
        send(&actor, kQuit);
        actor.join();
    }
}

} // namespace
