#include "batch/Closer.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace atloconv::batch {

Closer::Closer(std::size_t threads, std::size_t room) : room_(std::max<std::size_t>(room, 1)) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  try {
    for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { Loop(); });
  } catch (...) {
    if (threads_.empty()) throw;  // fewer threads do the same work
  }
}

Closer::~Closer() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Closer::Take(std::vector<StagedPart>&& parts) {
  if (parts.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return parts_.size() < room_; });
  try {
    parts_.insert(parts_.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  } catch (const std::bad_alloc&) {
    lock.unlock();
    parts.clear();  // no memory to hand them over: released here
    return;
  }
  parts.clear();
  changed_.notify_all();
}

void Closer::Loop() {
  for (;;) {
    StagedPart part;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !parts_.empty() || finishing_; });
      if (parts_.empty()) return;
      part = std::move(parts_.back());
      parts_.pop_back();
      if (parts_.size() + 1 == room_) changed_.notify_all();  // room for the committer again
    }
    // `part` goes here, outside the lock: its old file's last close.
  }
}

}  // namespace atloconv::batch
