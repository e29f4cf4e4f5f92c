/*
 * Runs tasks on worker threads started on demand, and counts members or holds an event for callers
 * that wait on completion. submit queues under the mutex, and work takes the oldest task and runs
 * it with the mutex released. shutdown lets the workers drain the queue before they end.
 */
#include "metrova/task_pool.h"

namespace Metrova {

TaskPool::TaskPool(size_t maxWorkers) : maxWorkers_(maxWorkers < 1 ? 1 : maxWorkers) {}

TaskPool::~TaskPool()
{
    shutdown();
}

void TaskPool::submit(Task task)
{
    {
        std::unique_lock lock(mutex_);
        if (!stopping_) {
            tasks_.push_back(std::move(task));
            // idle_ may still count a worker that was notified but has not woken yet, so it is
            // weighed against the whole queue: one idle worker and two queued tasks start another
            // thread.
            if (idle_ < tasks_.size() && workers_.size() < maxWorkers_) {
                try {
                    workers_.emplace_back([this] { work(); });
                } catch (const std::system_error&) {
                    // The running workers take the task in turn.
                }
            }
            if (!workers_.empty()) {
                wake_.notify_one();
                return;
            }
            // With no worker at all, the task would wait forever, so it is taken back and run by
            // the caller once the lock is released.
            task = std::move(tasks_.back());
            tasks_.pop_back();
        }
    }
    task();
}

void TaskPool::shutdown()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Joining happens outside the lock because workers need the mutex to finish; a second
        // shutdown finds no threads.
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}

void TaskPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) return;  // stopping, and nothing left to run
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

std::shared_ptr<TaskGroup> TaskGroup::make(std::function<void()> whenAll)
{
    return std::shared_ptr<TaskGroup>(new TaskGroup(std::move(whenAll)));
}

void TaskGroup::add()
{
    std::lock_guard lock(mutex_);
    ++pending_;
}

void TaskGroup::done()
{
    std::function<void()> whenAll;
    {
        std::lock_guard lock(mutex_);
        if (--pending_ != 0) return;
        // Swapped out so that the callback runs unlocked.
        whenAll.swap(whenAll_);
    }
    if (whenAll) whenAll();
}

void ManualResetEvent::set()
{
    // Notified under the lock: a waiter may destroy the event as soon as it
    // sees it set.
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
}

bool ManualResetEvent::isSet()
{
    std::lock_guard lock(mutex_);
    return set_;
}

void ManualResetEvent::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
}

}  // namespace Metrova
