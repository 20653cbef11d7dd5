/*
 * Shares the parts of one call between the calling thread and waiting helpers, through a counter
 * from which each taker draws the next part number. Run queues the job, works on it itself, then
 * waits for the parts that helpers still hold; a helper goes back to the queue after each part.
 */
#include "wellhead/scan_pool.h"

#include <algorithm>
#include <atomic>

struct ScanPool::Job {
  std::size_t parts = 0;
  const std::function<void(std::size_t)>* part = nullptr;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t finished = 0;
};

ScanPool::ScanPool(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { Help(); });
}

ScanPool::~ScanPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool ScanPool::Step(Job& job) {
  // With 3 parts, the first takers draw 0, 1 and 2; later ones draw 3 or more and start nothing.
  std::size_t k = job.next.fetch_add(1, std::memory_order_relaxed);
  // A helper that comes late leaves here, before it reads job.part, whose target may be gone once
  // Run has returned.
  if (k >= job.parts) return false;
  (*job.part)(k);
  // Taking the lock also makes the part's results visible to the caller in Run, which the relaxed
  // counter does not.
  std::lock_guard<std::mutex> lock(job.mutex);
  if (++job.finished == job.parts) job.ended.notify_all();
  return true;
}

void ScanPool::Run(std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (parts == 0) return;
  auto job = std::make_shared<Job>();
  job->parts = parts;
  job->part = &part;
  if (!threads_.empty() && parts > 1) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(job);
    }
    wake_.notify_all();
  }
  while (Step(*job)) {
  }
  std::unique_lock<std::mutex> lock(job->mutex);
  job->ended.wait(lock, [&] { return job->finished == job->parts; });
}

void ScanPool::Help() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        // A job whose parts have all been started is done with as far as the pool goes.
        while (!jobs_.empty() &&
               jobs_.front()->next.load(std::memory_order_relaxed) >= jobs_.front()->parts)
          jobs_.pop_front();
        if (stopping_) return;
        if (!jobs_.empty()) break;
        wake_.wait(lock);
      }
      // The oldest scan first: it is the one nearest its answer.
      job = jobs_.front();
    }
    Step(*job);
  }
}
