// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/notifier.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "notify/post_webhook.h"

namespace tallowby::notify {
namespace {

using Clock = std::chrono::steady_clock;

// The outcome of one delivery, the same for both channels. `abandoned` means the end of the
// program cut the try short, so Work lists the notice as unsent instead of counting a failure.
struct Attempt {
  bool ok = false;
  bool abandoned = false;
  std::string failure;
};

std::string FailureHead(const std::string& channel) { return "[通知]发送失败（" + channel + "）："; }

}  // namespace

Environment CommandEnvironment(const OutgoingNotice& notice) {
  return {{"TALLOWBY_ACCOUNT", ValidUtf8(notice.account)}, {"TALLOWBY_CAUSE", ValidUtf8(notice.cause)},
          {"TALLOWBY_TITLE", ValidUtf8(notice.title)},     {"TALLOWBY_TEXT", ValidUtf8(notice.text)},
          {"TALLOWBY_TIME", IsoLocalTime(notice.time)},    {"TALLOWBY_LINK", ValidUtf8(notice.link)}};
}

// One channel: a bounded queue ordered by due time and the thread that works it.
class Notifier::Channel {
 public:
  using Deliver = std::function<Attempt(const OutgoingNotice&, const std::function<bool()>& abandon)>;

  // The limit is at least 1, because with 0 Push would take the front of an empty queue.
  Channel(std::string name, Deliver deliver, std::vector<Clock::duration> retryDelays, std::size_t limit,
          Report report)
      : name_(std::move(name)),
        deliver_(std::move(deliver)),
        retryDelays_(std::move(retryDelays)),
        limit_(std::max<std::size_t>(limit, 1)),
        report_(std::move(report)),
        thread_([this] { Work(); }) {}

  ~Channel() {
    if (thread_.joinable()) thread_.join();
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Runs on the caller's thread and holds the lock only to change the queue. With the queue full,
  // the front, which arrived first, makes room whatever its due time: at a limit of 256, the 257th
  // notice pushes out the first.
  void Push(const OutgoingNotice& notice) {
    std::optional<OutgoingNotice> dropped;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (queue_.size() >= limit_) {
        dropped = std::move(queue_.front().notice);
        queue_.pop_front();
        // Only the first drop is told; Next clears the flag when it takes the last queued item.
        if (overflowReported_) dropped.reset();
        overflowReported_ = true;
      }
      queue_.push_back(Item{notice, Clock::now(), 0});
    }
    // The new item is due now, while the worker may be sleeping until a later retry.
    wake_.notify_one();
    // Told after the lock is released, so a slow report callback does not hold up the worker.
    if (dropped) TellDropped(*dropped);
  }

  // Asks the thread to end: what is due may still go until `deadline`, then the rest is told.
  void Stop(Clock::time_point deadline) {
    {
      // Set under the lock, so the worker cannot miss it between looking at `stopping_` and going
      // to sleep.
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      deadline_ = deadline;
    }
    wake_.notify_one();
  }

  // Needs Stop first: Work ends only once `stopping_` is set.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Item {
    OutgoingNotice notice;
    Clock::time_point due;
    std::size_t failures = 0;
  };

  void Tell(const std::string& account, const std::string& what) const {
    if (report_) report_(account, FailureHead(name_) + what);
  }

  // Once until the queue has been empty again: a flood would otherwise bury the log in lines.
  void TellDropped(const OutgoingNotice& dropped) const {
    Tell(dropped.account, "待发的通知超过" + std::to_string(limit_) + "条，丢弃了最早的：" + dropped.title +
                              "（再丢弃时不再提示）");
  }

  // Asked by a delivery while it runs. It takes the mutex itself, so it must not be called with
  // the lock held.
  bool PastDeadline() {
    const std::lock_guard lock(mutex_);
    return stopping_ && Clock::now() >= deadline_;
  }

  // The next item to work, or none when the thread is to end (the lock is held).
  std::optional<Item> Next(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      // Among equal due times min_element gives the first, so such items go in queue order.
      const auto next = std::min_element(queue_.begin(), queue_.end(),
                                         [](const Item& a, const Item& b) { return a.due < b.due; });
      const Clock::time_point now = Clock::now();
      // Past the deadline even a due item stays queued; TellUnsent collects it.
      if (next != queue_.end() && next->due <= now && !(stopping_ && now >= deadline_)) {
        Item item = std::move(*next);
        queue_.erase(next);
        if (queue_.empty()) overflowReported_ = false;
        return item;
      }
      // Stopping: nothing waits for its next try.
      if (stopping_) return std::nullopt;
      // Waiting releases the lock and Push may change the queue meanwhile, so each wake-up
      // searches again from the start.
      if (next == queue_.end()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, next->due);
      }
    }
  }

  // The worker's loop: take an item under the lock, deliver it without the lock so that Push never
  // waits for a receiver, then sort the result into done, unsent, retry or given up. It ends when
  // Next returns nothing, and then reports what is left.
  void Work() {
    for (;;) {
      std::optional<Item> item;
      {
        std::unique_lock lock(mutex_);
        item = Next(lock);
      }
      if (!item) break;
      const Attempt attempt = deliver_(item->notice, [this] { return PastDeadline(); });
      const std::pair key{item->notice.account, item->notice.cause};
      if (attempt.ok) {
        // A success re-arms the report: the next failure of this account and cause is told again.
        toldFailures_.erase(key);
        continue;
      }
      if (attempt.abandoned) {
        unsent_.push_back(std::move(item->notice));
        continue;
      }
      ++item->failures;
      // Read afresh, because Stop may have come during the delivery.
      const bool stopping = [&] {
        const std::lock_guard lock(mutex_);
        return stopping_;
      }();
      // With delays of 2 and 4 s, the first failure waits retryDelays_[0] = 2 s, the second 4 s,
      // and the third is past the list and gives up. An empty list gives up after one try.
      if (item->failures <= retryDelays_.size() && !stopping) {
        item->due = Clock::now() + retryDelays_[item->failures - 1];
        Requeue(std::move(*item));
        continue;
      }
      if (item->failures <= retryDelays_.size()) {
        // Its next try would come after the end.
        unsent_.push_back(std::move(item->notice));
        continue;
      }
      // This account and cause was already told and has not been delivered since, so the notice is
      // given up without another line.
      if (!toldFailures_.insert(key).second) continue;
      std::string line = item->notice.title + "：" + attempt.failure;
      if (!retryDelays_.empty()) line += "，共试了" + std::to_string(item->failures) + "次，已放弃";
      Tell(item->notice.account, line);
    }
    TellUnsent();
  }

  // Puts a failed item back for its next try. Push may have filled the queue during the delivery;
  // then this item is dropped, not the front. One put back just after Stop is not lost, since
  // TellUnsent empties the queue.
  void Requeue(Item item) {
    std::optional<OutgoingNotice> dropped;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.size() >= limit_) {
        // The one waiting for its next try is the oldest of all.
        dropped = std::move(item.notice);
        if (overflowReported_) dropped.reset();
        overflowReported_ = true;
      } else {
        queue_.push_back(std::move(item));
      }
    }
    if (dropped) TellDropped(*dropped);
  }

  // One line per account for what the end of the program left unsent.
  void TellUnsent() {
    {
      // Next returns nothing only when stopping, and Push then adds nothing, so the queue stays
      // empty after this.
      const std::lock_guard lock(mutex_);
      for (Item& item : queue_) unsent_.push_back(std::move(item.notice));
      queue_.clear();
    }
    std::map<std::string, std::vector<std::string>> byAccount;
    for (const OutgoingNotice& notice : unsent_) byAccount[notice.account].push_back(notice.title);
    for (const auto& [account, titles] : byAccount) {
      // The count covers every notice, but each title is listed once: titles A, A and B give 3 and
      // "A、B".
      std::string line = "程序结束时还有" + std::to_string(titles.size()) + "条通知没有发出：";
      std::set<std::string> seen;
      bool first = true;
      for (const std::string& title : titles) {
        if (!seen.insert(title).second) continue;
        line += (first ? "" : "、") + title;
        first = false;
      }
      Tell(account, line);
    }
    unsent_.clear();
  }

  const std::string name_;
  const Deliver deliver_;
  const std::vector<Clock::duration> retryDelays_;
  const std::size_t limit_;
  const Notifier::Report report_;

  // Guards `queue_`, `stopping_`, `deadline_` and `overflowReported_`, which the callers' threads
  // and the worker share.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;  // in the order of arrival; the front is the oldest
  bool stopping_ = false;
  // Has a meaning only once `stopping_` is true.
  Clock::time_point deadline_;
  bool overflowReported_ = false;  // until the queue is empty again

  // The worker's own.
  std::set<std::pair<std::string, std::string>> toldFailures_;  // (account, cause)
  // Notices abandoned in mid-delivery or whose retry would come after the end; TellUnsent adds
  // what is still queued.
  std::vector<OutgoingNotice> unsent_;

  std::thread thread_;  // last: it starts once everything above is there
};

Notifier::Notifier(NotifySettings settings, Report report, NotifierTimings timings) {
  if (!settings.command.empty()) {
    // Captured by value, since the channel's thread uses them after the constructor's arguments
    // are gone.
    auto deliver = [words = settings.command, limit = timings.commandLimit](
                       const OutgoingNotice& notice, const std::function<bool()>& abandon) {
      const CommandOutcome outcome = RunCommand(words, CommandEnvironment(notice), limit, abandon);
      return Attempt{outcome.ok, outcome.abandoned, outcome.failure};
    };
    // No retry delays: a command that fails is not run again.
    channels_.push_back(std::make_unique<Channel>("command", std::move(deliver), std::vector<Clock::duration>{},
                                                  timings.queueLimit, report));
  }
  if (!settings.webhook.empty()) {
    auto deliver = [settings, timings](const OutgoingNotice& notice, const std::function<bool()>& abandon) {
      const WebhookOutcome outcome = PostWebhook(settings, WebhookBody(notice, settings), timings.connectTimeout,
                                                 timings.totalTimeout, abandon);
      return Attempt{outcome.ok, outcome.abandoned, outcome.failure};
    };
    std::vector<Clock::duration> delays(timings.retryDelays.begin(), timings.retryDelays.end());
    channels_.push_back(
        std::make_unique<Channel>("webhook", std::move(deliver), std::move(delays), timings.queueLimit, report));
  }
  stopLimit_ = timings.stopLimit;
}

// All channels are told to stop before any is joined, so they wind down side by side against one
// deadline instead of each adding its own `stopLimit_`. The last reports are made before this
// returns, so what `report` uses must still exist.
Notifier::~Notifier() {
  const Clock::time_point deadline = Clock::now() + stopLimit_;
  for (auto& channel : channels_) channel->Stop(deadline);
  for (auto& channel : channels_) channel->Join();
}

// Each channel queues its own copy, so a retry or drop in one does not affect the other.
void Notifier::Send(const OutgoingNotice& notice) {
  for (auto& channel : channels_) channel->Push(notice);
}

}  // namespace tallowby::notify
