#pragma once
// An object that is never destroyed, for the driver's process-wide state:
// calls may come until the very end of the process, from any thread, also
// after static destructors have begun to run.

#include <utility>

namespace vexmoor::serial {

template <typename T>
union Immortal {
    template <typename... Args>
    explicit Immortal(Args&&... args) : object(std::forward<Args>(args)...)
    {
    }
    ~Immortal() {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;
    T object;
};

} // namespace vexmoor::serial
