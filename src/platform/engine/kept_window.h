// The last items of a long run kept in memory (log lines, analytics events), numbered from the
// start of the run, with an optional pin that keeps every item from a given number on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace bh {

template <class T, size_t Kept>
class KeptWindow {
public:
    static constexpr size_t kKept = Kept;

    void push(T item) {
        items_.push_back(std::move(item));
        trim();
    }
    /// The items kept, oldest first; the first is item number first().
    const std::deque<T>& items() const { return items_; }
    uint64_t first() const { return first_; }
    /// How many items were pushed in all.
    uint64_t total() const { return first_ + items_.size(); }
    /// Item number `n`, which must be kept (first() <= n < total()).
    const T& at(uint64_t n) const { return items_[static_cast<size_t>(n - first_)]; }
    /// Keeps every item from number `n` on, until the next call; UINT64_MAX releases the pin.
    void keepFrom(uint64_t n) {
        keepFrom_ = n;
        trim();
    }

private:
    void trim() {
        while (items_.size() > Kept && first_ < keepFrom_) {
            items_.pop_front();
            ++first_;
        }
    }
    std::deque<T> items_;
    uint64_t first_ = 0;
    uint64_t keepFrom_ = UINT64_MAX;
};

}  // namespace bh
