#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Metrova {

// A unit of work that may own what it carries (a hit being posted).
class Task {
public:
    Task() = default;
    template <class F>
    Task(F function) : impl_(std::make_unique<Impl<F>>(std::move(function)))  // NOLINT: implicit on purpose
    {
    }
    void operator()() { impl_->run(); }
    explicit operator bool() const { return impl_ != nullptr; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Impl : Base {
        explicit Impl(F f) : function(std::move(f)) {}
        void run() override { function(); }
        F function;
    };
    std::unique_ptr<Base> impl_;
};

// Worker threads for the SDK's background work. A task never waits for a
// free worker: when all are busy another one starts, up to a ceiling, so a
// hanging post cannot hold back queuing or purging.
class TaskPool {
public:
    explicit TaskPool(size_t maxWorkers = 16);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void submit(Task task);
    // Runs what is queued, then ends the workers. Later submissions run on
    // the caller's thread.
    void shutdown();

private:
    void work();

    const size_t maxWorkers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

// Calls `whenAll` once every member has finished. One member is held by
// the group itself until close(), so members finishing while more are still
// being added cannot end it early.
class TaskGroup {
public:
    static std::shared_ptr<TaskGroup> make(std::function<void()> whenAll);
    void add();
    void done();
    void close() { done(); }

private:
    explicit TaskGroup(std::function<void()> whenAll) : whenAll_(std::move(whenAll)) {}
    std::mutex mutex_;
    int pending_ = 1;
    std::function<void()> whenAll_;
};

// A manual-reset event: once set it stays set.
class ManualResetEvent {
public:
    void set();
    bool isSet();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace Metrova
