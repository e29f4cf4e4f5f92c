#pragma once

// The library's locks. A Windows critical section lets its owner thread enter
// again, and the library relies on that (an export takes the instance lock and
// the method it runs takes it once more), so c_lock is recursive.

#include <mutex>

namespace cdl {

class i_lock {
public:
    virtual ~i_lock() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;
};

class c_lock final : public i_lock {
public:
    c_lock();
    ~c_lock() override;
    c_lock(const c_lock&) = delete;
    c_lock& operator=(const c_lock&) = delete;

    void enter() override;
    void leave() override;

private:
    std::recursive_mutex mutex_;
};

// Holds a lock for a scope.
class lock_scope {
public:
    explicit lock_scope(i_lock& lock) : lock_(lock) { lock_.enter(); }
    ~lock_scope() { lock_.leave(); }
    lock_scope(const lock_scope&) = delete;
    lock_scope& operator=(const lock_scope&) = delete;

private:
    i_lock& lock_;
};

// Library-wide locks, alive while the library is loaded.
c_lock& conversion_lock();
c_lock& chart_id_lock();

}  // namespace cdl
