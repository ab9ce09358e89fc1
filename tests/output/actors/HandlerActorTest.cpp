#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/actors/HandlerActor.h"
#include "output/actors/HandlerActorCaptureBuffer.h"
#include "output/actors/HandlerActorUnifiedBuffers.h"

#include "ActorTestKit.h"
#include "support/IdleCaptureHandler.h"

using namespace actortest;
using namespace ZELCapture::ScreenPipeline;

namespace {

// Runs a handler actor's message handling on the test thread.
template <class H>
class Driven : public H {
public:
    using H::H;
    template <class T>
    void deliverFrame(T* payload)
    {
        ActorLib::TypedMessage<T> message(kFrameToWrite, ActorLib::unique_ptr<T>(payload));
        this->handleMessage(&message);
    }
};

class CompressedSink : public zeltest::IdleCaptureHandler<CompressedVideoCaptureHandler> {
public:
    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) override
    {
        seen.push_back(buffer);
        issuers.push_back(issuer);
        if (fail)
            throw std::runtime_error("write failed");
    }
    std::vector<CompressedCaptureBuffer*> seen;
    std::vector<VideoEventIssuer*> issuers;
    bool fail = false;
};

CompressedCaptureBuffer* encodedFrame(CaptureBuffer* slot)
{
    return new CompressedCaptureBuffer(slot, 16, 8, static_cast<unsigned char*>(std::malloc(16)), true);
}

VideoEventIssuer* const kIssuer = reinterpret_cast<VideoEventIssuer*>(0x1000);

TEST(HandlerActors, EachKindWritesTheFrameAndSendsItsBufferHomeEvenWhenTheSinkFails)
{
    tagZELImageFormat format = frameFormat(4, 4);
    for (bool sinkFails : {false, true}) {
        SCOPED_TRACE(sinkFails ? "sink fails" : "sink writes");
        {
            SCOPED_TRACE("capture buffer");
            CaptureBuffer slot(&format, CaptureBuffer::kWithFrame);
            RecordingSink sink;
            sink.throwOnFrame = sinkFails ? 1 : 0;
            Driven<HandlerActorCaptureBuffer> actor(kIssuer);
            actor.setCaptureHandler(&sink);
            EXPECT_EQ(actor.captureHandler(), &sink);
            CollectingReceiver home;
            actor.addListener(kBufferWritten, &home, kBufferFree);
            if (sinkFails)
                EXPECT_THROW(actor.deliverFrame(&slot), std::runtime_error);
            else
                actor.deliverFrame(&slot);
            ASSERT_EQ(sink.frames.size(), 1u);
            EXPECT_EQ(sink.frames[0].slot, &slot);
            EXPECT_EQ(sink.lastIssuer, kIssuer);
            auto back = home.take();
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].code, kBufferFree);
            EXPECT_EQ(ActorLib::safe_cast<CaptureBuffer>(&back[0]), &slot);
        }
        {
            SCOPED_TRACE("slot of an encoded frame");
            auto* slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame);
            CompressedSink sink;
            sink.fail = sinkFails;
            Driven<HandlerActor> actor(kIssuer);
            actor.setCaptureHandler(&sink);
            CollectingReceiver home;
            actor.addListener(kBufferWritten, &home, kBufferFree);
            CompressedCaptureBuffer* frame = encodedFrame(slot);
            if (sinkFails)
                EXPECT_THROW(actor.deliverFrame(frame), std::runtime_error);
            else
                actor.deliverFrame(frame);
            EXPECT_EQ(sink.seen, std::vector<CompressedCaptureBuffer*>{frame});
            auto back = home.take();
            ASSERT_EQ(back.size(), 1u);
            // Only the slot comes back; the encoded part is freed (ASan sees a leak otherwise).
            EXPECT_EQ(ActorLib::safe_cast<CaptureBuffer>(&back[0]), slot);
            delete slot;
        }
        {
            SCOPED_TRACE("whole encoded buffer");
            CompressedSink sink;
            sink.fail = sinkFails;
            Driven<HandlerActorUnifiedBuffers> actor(kIssuer);
            actor.setCaptureHandler(&sink);
            CollectingReceiver home;
            actor.addListener(kBufferWritten, &home, kBufferFree);
            std::unique_ptr<CompressedCaptureBuffer> frame(
                encodedFrame(new CaptureBuffer(&format, CaptureBuffer::kWithFrame)));
            if (sinkFails)
                EXPECT_THROW(actor.deliverFrame(frame.get()), std::runtime_error);
            else
                actor.deliverFrame(frame.get());
            auto back = home.take();
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(ActorLib::safe_cast<CompressedCaptureBuffer>(&back[0]), frame.get());
        }
    }
}

TEST(HandlerActors, AfterDropFramesBuffersGoHomeWithoutReachingTheSink)
{
    tagZELImageFormat format = frameFormat(4, 4);
    CaptureBuffer slot(&format, CaptureBuffer::kWithFrame);
    RecordingSink sink;
    Driven<HandlerActorCaptureBuffer> actor(kIssuer);
    actor.setCaptureHandler(&sink);
    CollectingReceiver home;
    actor.addListener(kBufferWritten, &home, kBufferFree);
    actor.dropFrames();
    actor.deliverFrame(&slot);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(home.take().size(), 1u);
    EXPECT_EQ(actor.name(), "handler");
}

} // namespace
