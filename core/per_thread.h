#pragma once
// One object for each thread that asks for it, made on the thread's first use and deleted as the
// thread ends. For state a worker keeps from one task to the next (a collator, scratch room).
//
// Kept under a POSIX thread key, not in a `thread_local` object with a destructor: glibc
// registers such a destructor with an allocation at the object's first use on a thread and ends
// the whole process ("failed to register TLS destructor") when that allocation fails, so a
// worker's first use under a memory limit would abort where it must fail with out of memory.
// A key's slot costs no allocation for the first 32 keys of a process, and a failure to get one
// is an ordinary std::bad_alloc.

#include <pthread.h>

#include <memory>
#include <new>
#include <system_error>

namespace kova {

template <typename T>
class PerThread {
 public:
  PerThread() {
    if (const int error = pthread_key_create(&key_, [](void* p) { delete static_cast<T*>(p); }))
      throw std::system_error(error, std::generic_category(), "thread key");
  }
  // The keys of a process are few: every PerThread lives as long as the process.
  PerThread(const PerThread&) = delete;
  PerThread& operator=(const PerThread&) = delete;

  // The calling thread's object, made now if this is its first use (what T's constructor
  // throws, or std::bad_alloc, comes through and leaves nothing made).
  T& Get() {
    if (void* held = pthread_getspecific(key_)) return *static_cast<T*>(held);
    auto made = std::make_unique<T>();
    if (pthread_setspecific(key_, made.get()) != 0) throw std::bad_alloc();
    return *made.release();
  }

 private:
  pthread_key_t key_;
};

}  // namespace kova
