#pragma once
// Access to run-time state that the user-interface thread and the service
// thread use at the same time without a lock. Every such field is read and
// written through these relaxed atomic references, so a reader sees either the
// old or the new value of an entry, never a torn one, and the program stays
// free of data races. Requests travel through their own channel
// (comm/service_channel.h); the output feedback flag has its release/acquire
// pair in request_handshake.h.

#include <atomic>
#include <cstddef>

template <typename T>
inline T shared_load(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T, typename V>
inline void shared_store(T& field, V value)
{
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

// `count` entries of an array that another thread writes at the same time,
// each read (or written) as shared_load (shared_store) does.
template <typename T>
inline void shared_load_n(const T* from, std::size_t count, T* to)
{
    for (std::size_t i = 0; i < count; ++i)
        to[i] = shared_load(from[i]);
}

template <typename T>
inline void shared_store_n(T* to, const T* from, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        shared_store(to[i], from[i]);
}

template <typename T>
inline void shared_add(T& field, T delta)
{
    std::atomic_ref<T>(field).fetch_add(delta, std::memory_order_relaxed);
}
