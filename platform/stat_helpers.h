#pragma once
// Threads that take on parts of a folder's stat calls while reads are slow. On a network share
// every fstatat waits for the server, so a folder examined by one thread has one request
// outstanding however many entries it has. Shared out in small parts, its entries keep many
// requests in flight at once. The thread that reads the folder works on its parts too: when no
// helper is free (or none can be started) it simply does them all itself.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kova {

class StatHelpers {
 public:
  // `most`: helper threads at most; they are started only when parts are shared out.
  explicit StatHelpers(unsigned most);
  ~StatHelpers();
  StatHelpers(const StatHelpers&) = delete;
  StatHelpers& operator=(const StatHelpers&) = delete;

  // Calls part(first, last) for each part of `each` entries of [0, n), on this thread and on
  // helpers that are free, and returns once every part is done. `part` must not throw.
  void Share(size_t n, size_t each, const std::function<void(size_t, size_t)>& part);

  unsigned Threads();

 private:
  struct Job {
    const std::function<void(size_t, size_t)>* part;
    size_t n, each, parts;
    size_t next = 0;      // the first part nobody has taken
    size_t finished = 0;  // parts done
  };
  void Help();
  // Starts helpers until `wanted` are not busy, within the limit; needs mu_.
  void StartHelpers(size_t wanted);

  std::mutex mu_;
  std::condition_variable work_;  // a job with parts left was posted
  std::condition_variable done_;  // a part of some job was finished by a helper
  std::vector<Job*> jobs_;        // with parts nobody has taken, oldest first
  std::vector<std::thread> threads_;
  unsigned most_;
  unsigned busy_ = 0;  // helpers working on a part
  bool stopping_ = false;
};

}  // namespace kova
