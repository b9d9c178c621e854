#include "support/Stack.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace vesk::test {
namespace {

// ThreadSanitizer enlarges small stacks anyway, and cannot start a thread if the default is small.
#ifdef __SANITIZE_THREAD__
constexpr bool kSetsTheDefault = false;
#else
constexpr bool kSetsTheDefault = true;
#endif

struct Job {
    const std::function<void()>& work;
    std::exception_ptr thrown;
};

void* Run(void* job) {
    auto& self = *static_cast<Job*>(job);
    try {
        self.work();
    } catch (...) {
        self.thrown = std::current_exception();
    }
    return nullptr;
}

void Check(int error, const char* call) {
    if (error != 0) throw std::runtime_error(std::string(call) + ": " + std::strerror(error));
}

}  // namespace

void RunWithStackOf(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t previous;
    pthread_attr_t small;
    Check(pthread_getattr_default_np(&previous), "pthread_getattr_default_np");
    Check(pthread_attr_init(&small), "pthread_attr_init");
    Check(pthread_attr_setstacksize(&small, bytes), "pthread_attr_setstacksize");
    if (kSetsTheDefault) Check(pthread_setattr_default_np(&small), "pthread_setattr_default_np");

    Job job{work, nullptr};
    pthread_t thread;
    const int started = pthread_create(&thread, &small, Run, &job);
    if (started == 0) pthread_join(thread, nullptr);
    if (kSetsTheDefault) pthread_setattr_default_np(&previous);
    pthread_attr_destroy(&small);
    pthread_attr_destroy(&previous);

    Check(started, "pthread_create");
    if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace vesk::test
