/*
 * Tests that PlatformMessageBox hands each call to the service installed by SetMessageBoxService
 * or ScopedMessageBoxService, and answers the default button when no service is installed.
 * MessageBoxRecorder serves as that service. It records the caption, text, buttons, icon and
 * answer of every call, and takes answers from a queue before falling back to its default answer.
 * A scoped installer puts the earlier service back when it leaves scope, so scopes nest. The last
 * two tests drive the recorder and the installed service from several threads at once.
 */
#include "platform/message_box.h"
#include "platform/message_box_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace keq {
namespace {

TEST(MessageBox, WithoutServiceAnswersTheDefaultButton)
{
    // The earlier service is kept and put back at the end so later tests see it unchanged; with no
    // service each button set answers its first button, Ok or Yes.
    const auto previous = SetMessageBoxService(nullptr);
    const struct {
        int buttons;
        int answer;
    } cases[] = {{MbOk, IdOk}, {MbOkCancel, IdOk}, {MbYesNo, IdYes}, {MbYesNoCancel, IdYes}};
    for (const auto& c : cases)
        EXPECT_EQ(PlatformMessageBox("KEQ", "text", c.buttons, MbIconQuestion), c.answer)
            << c.buttons;
    SetMessageBoxService(previous);
}

TEST(MessageBox, RecorderRecordsAndAnswersFromItsScript)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    {
        ScopedMessageBoxService install(rec);
        EXPECT_EQ(GetMessageBoxService(), rec);
        // Queued answers are used in order: the first call gets IdNo and the second IdCancel.
        rec->queueAnswer(IdNo);
        rec->queueAnswer(IdCancel);

        EXPECT_EQ(PlatformMessageBox("KEQ", "first", MbYesNoCancel, MbIconQuestion), IdNo);
        EXPECT_EQ(PlatformMessageBox("Data Source", "second", MbYesNoCancel, MbIconExclamation),
                  IdCancel);
        // With the queue used up, the recorder's starting default answer is IdYes.
        EXPECT_EQ(PlatformMessageBox("KEQ", "third", MbYesNo, MbIconProgram), IdYes); // queue empty
        rec->setDefaultAnswer(IdNo);
        EXPECT_EQ(PlatformMessageBox("KEQ", "fourth", MbYesNo, MbIconNone), IdNo);
    }
    // Leaving the scope uninstalls the recorder, but its record of the calls is still readable
    // below.
    EXPECT_NE(GetMessageBoxService(), rec);

    const auto calls = rec->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].caption, "Data Source");
    EXPECT_EQ(calls[1].text, "second");
    EXPECT_EQ(calls[1].buttons, MbYesNoCancel);
    EXPECT_EQ(calls[1].icon, MbIconExclamation);
    EXPECT_EQ(calls[1].answer, IdCancel);
    EXPECT_EQ(calls[2].icon, MbIconProgram);
    EXPECT_EQ(rec->last().text, "fourth");
    // All queued answers were used, none left over.
    EXPECT_EQ(rec->pendingAnswers(), 0u);
}

TEST(MessageBox, SetReturnsThePreviousServiceAndScopesNest)
{
    auto outer = std::make_shared<MessageBoxRecorder>();
    auto inner = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService a(outer);
    {
        ScopedMessageBoxService b(inner);
        PlatformMessageBox("KEQ", "to inner", MbOk, MbIconNone);
    }
    // Once the inner scope has closed, calls reach the outer recorder again, so each recorder
    // counts exactly one call.
    PlatformMessageBox("KEQ", "to outer", MbOk, MbIconNone);
    EXPECT_EQ(inner->count(), 1u);
    EXPECT_EQ(outer->count(), 1u);
    EXPECT_EQ(outer->last().text, "to outer");

    // Set returns the service it replaced; putting outer back lets scope a restore the service
    // that was there before the test.
    auto replaced = SetMessageBoxService(inner);
    EXPECT_EQ(replaced, outer);
    SetMessageBoxService(outer);
}

TEST(MessageBox, RecorderKeepsEveryCallFromWorkerThreads)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(rec);
    constexpr int kThreads = 4, kCalls = 500;
    // Queues 1000 IdNo answers for 2000 calls, so exactly half answer No and the rest get the
    // default IdYes; the counts match only if no queued answer is lost or handed out twice under
    // contention.
    for (int i = 0; i < kThreads * kCalls / 2; ++i)
        rec->queueAnswer(IdNo);
    std::atomic<int> noes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                if (PlatformMessageBox("KEQ", std::to_string(t), MbYesNo, MbIconQuestion) == IdNo)
                    ++noes;
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(rec->count(), static_cast<size_t>(kThreads * kCalls));
    EXPECT_EQ(noes.load(), kThreads * kCalls / 2);
    for (const auto& c : rec->calls())
        EXPECT_TRUE(c.answer == IdNo || c.answer == IdYes);
}

TEST(MessageBox, ServiceMayChangeWhileWorkersAsk)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    rec->setDefaultAnswer(IdYes);
    // Installing null keeps the scope's restore at test end. Every service the loop installs
    // answers IdYes for MbYesNo: rec by its default, fresh recorders by theirs, and no service by
    // the first button.
    ScopedMessageBoxService install(nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop)
                EXPECT_EQ(PlatformMessageBox("KEQ", "x", MbYesNo, MbIconNone), IdYes);
        });
    }
    // Each replaced recorder is released while workers may still hold it.
    for (int i = 0; i < 500; ++i)
        SetMessageBoxService(
            i % 2 ? std::shared_ptr<MessageBoxService>(std::make_shared<MessageBoxRecorder>())
                  : std::shared_ptr<MessageBoxService>(rec));
    // Workers run until every swap is done, then the flag ends their loops.
    stop = true;
    for (auto& w : workers)
        w.join();
}

} // namespace
} // namespace keq
