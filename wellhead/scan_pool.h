#pragma once
// Threads that one query's scan is shared out to, so that a pattern that must read every
// name answers in a fraction of the time one thread takes. A scan is cut into parts; the
// pool's threads and the asking thread take them in order, each part once, and each part's
// result is kept apart, so that the caller can put them together in the parts' order.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ScanPool {
 public:
  // `helpers` threads beside the callers (0: every part runs on the thread that asks).
  explicit ScanPool(unsigned helpers);
  ~ScanPool();
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  unsigned helpers() const { return unsigned(threads_.size()); }

  // Calls part(k) once for every k in [0, parts), lower parts first, from this thread and
  // the helpers; returns when all have ended. Several threads may run scans at once.
  void Run(std::size_t parts, const std::function<void(std::size_t)>& part);

 private:
  struct Job;
  // Runs the next part of `job`; false when none was left to start.
  static bool Step(Job& job);
  void Help();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;  // those with parts not yet started
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
