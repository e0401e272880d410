// One owner template for every resource released by a single call: the value, the
// function that gives it back, and the value(s) that mean "nothing held".
// Portable (no Windows headers), so its rules are tested natively too.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace owners {

// Unique<T, Close, Empty, AlsoEmpty>: holds one T and calls Close(value) once when it
// lets go. Empty is the value stored when nothing is held; AlsoEmpty is a second
// value that counts as nothing held (some calls fail with null, others with -1).
template <typename T, auto Close, std::intptr_t Empty = 0, std::intptr_t AlsoEmpty = Empty>
class Unique {
public:
    using Value = T;

    static T empty() noexcept { return fromInt(Empty); }
    static bool isEmpty(T value) noexcept { return value == fromInt(Empty) || value == fromInt(AlsoEmpty); }

    Unique() noexcept = default;
    explicit Unique(T value) noexcept : value_(value) {}
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Unique() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return !isEmpty(value_); }

    // Closes what is held (unless it is `value` itself) and holds `value`.
    void reset(T value = empty()) noexcept {
        T old = std::exchange(value_, value);
        if (!isEmpty(old) && old != value) Close(old);
    }
    // Hands the value to the caller, who then gives it back.
    [[nodiscard]] T release() noexcept { return std::exchange(value_, empty()); }
    // For out-parameters: closes what is held and hands out the slot.
    T* put() noexcept {
        reset();
        return &value_;
    }

private:
    static T fromInt(std::intptr_t v) noexcept {
        if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<T>(v);
        } else {
            return static_cast<T>(v);
        }
    }

    T value_ = empty();
};

// Counted<Owner, Count>: a Unique that also keeps a live count of the values held by
// owners of its kind, for leak checks where the system keeps none (GetGuiResources
// answers 0 under Wine). Count() returns the counter; owners sharing it are counted
// together. A value handed out by release() leaves the count. There is no put(): a
// value written through the slot would go uncounted.
template <typename Owner, auto Count>
class Counted {
public:
    using Value = typename Owner::Value;

    Counted() noexcept = default;
    explicit Counted(Value value) noexcept : owner_(value) {
        if (owner_) ++Count();
    }
    Counted(Counted&& other) noexcept = default;
    Counted& operator=(Counted&& other) noexcept {
        if (this != &other) {
            if (owner_) --Count();
            owner_ = std::move(other.owner_);
        }
        return *this;
    }
    ~Counted() {
        if (owner_) --Count();
    }

    Value get() const noexcept { return owner_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }

    void reset(Value value = Owner::empty()) noexcept {
        if (value == owner_.get()) return;
        if (owner_) --Count();
        owner_.reset(value);
        if (owner_) ++Count();
    }
    [[nodiscard]] Value release() noexcept {
        if (owner_) --Count();
        return owner_.release();
    }

private:
    Owner owner_;
};

}  // namespace owners
