#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pastrelo {

// Runs a blocking call on a worker thread and waits for it at most `timeout`. When the time is
// up the worker is abandoned (left to finish or hang on its own) and the result is none: some
// system calls cannot be cancelled once they wait on another process. The call must own
// everything it touches (copies or shared pointers), since it may outlive the caller.
template <typename T>
std::optional<T> callWithDeadline(std::function<T()> call, std::chrono::milliseconds timeout)
{
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, call = std::move(call)] {
        T value = call();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = std::move(value);
        state->done.notify_all();
    });
    worker.detach();

    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done.wait_for(lock, timeout, [&] { return state->result.has_value(); }))
        return std::nullopt;
    return std::move(state->result);
}

} // namespace pastrelo
