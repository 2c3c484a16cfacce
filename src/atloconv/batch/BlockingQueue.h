// A queue between threads: Push waits while it is full, Pop while it is
// empty, and Close lets every waiter go once what is in it is taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace atloconv::batch {

template <typename T>
class BlockingQueue {
 public:
  // At most `room` values wait in it.
  explicit BlockingQueue(std::size_t room = std::numeric_limits<std::size_t>::max()) : room_(room) {}

  void Push(T&& value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return values_.size() < room_; });
    values_.push_back(std::move(value));
    changed_.notify_all();
  }

  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // The next value; false once closed and empty.
  bool Pop(T& value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !values_.empty() || closed_; });
    if (values_.empty()) return false;
    value = std::move(values_.front());
    values_.pop_front();
    changed_.notify_all();
    return true;
  }

  // Every value there is (none when `wait` passes first) into `out`; false
  // once closed and empty.
  bool TakeAll(std::vector<T>& out, std::chrono::milliseconds wait) {
    out.clear();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return !values_.empty() || closed_; });
    for (T& value : values_) out.push_back(std::move(value));
    values_.clear();
    changed_.notify_all();
    return !(closed_ && out.empty());
  }

 private:
  std::size_t room_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> values_;
  bool closed_ = false;
};

}  // namespace atloconv::batch
