#pragma once
// A message-box service for tests: records every box asked for and answers
// from a scripted queue, falling back to a fixed answer (by default the
// box's default button) once the queue is empty. Safe to use from worker
// threads.
//
//   auto rec = std::make_shared<MessageBoxRecorder>();
//   ScopedMessageBoxService install(rec);
//   rec->queueAnswer(IdNo);
//   ... code under test ...
//   EXPECT_EQ(rec->last().text, "...");
#include "platform/message_box.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace keq {

class MessageBoxRecorder : public MessageBoxService {
public:
    struct Call {
        std::string caption;
        std::string text;
        int buttons = MbOk;
        int icon = MbIconNone;
        int answer = 0;
    };

    int show(const std::string& caption, const std::string& text, int buttons, int icon) override
    {
        std::lock_guard lock(mutex_);
        int answer;
        if (!queue_.empty()) {
            answer = queue_.front();
            queue_.pop_front();
        } else {
            answer = fallback_ != 0 ? fallback_ : DefaultMessageBoxAnswer(buttons);
        }
        calls_.push_back(Call{caption, text, buttons, icon, answer});
        return answer;
    }

    // Answers for the next boxes, in order.
    void queueAnswer(int answer)
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(answer);
    }
    // The answer once the queue is empty; 0 means the box's default button.
    void setDefaultAnswer(int answer)
    {
        std::lock_guard lock(mutex_);
        fallback_ = answer;
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // The most recent box; an empty Call when none was shown.
    Call last() const
    {
        std::lock_guard lock(mutex_);
        return calls_.empty() ? Call{} : calls_.back();
    }
    size_t pendingAnswers() const
    {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
        queue_.clear();
        fallback_ = 0;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::deque<int> queue_;
    int fallback_ = 0;
};

// Installs a service for the lifetime of the object and puts the previous
// one back afterwards.
class ScopedMessageBoxService {
public:
    explicit ScopedMessageBoxService(std::shared_ptr<MessageBoxService> service)
        : previous_(SetMessageBoxService(std::move(service)))
    {
    }
    ~ScopedMessageBoxService() { SetMessageBoxService(std::move(previous_)); }
    ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
    ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

private:
    std::shared_ptr<MessageBoxService> previous_;
};

} // namespace keq
