#pragma once
// Vectors lent to a pass of the frame (the destruction pass, a build, a walk over children) and given
// back with their capacity, so that these passes allocate nothing once the game has run for a while.
// Passes may nest (a handler that a pass runs can start another one): each takes a vector of its own.

#include <utility>
#include <vector>

namespace sk {

template <class T> class ScratchVectors {
public:
    /// An empty vector, with the capacity of one given back earlier when there is one.
    std::vector<T> take() {
        if (m_free.empty()) {
            return {};
        }
        std::vector<T> v = std::move(m_free.back());
        m_free.pop_back();
        return v;
    }
    /// Takes the vector back, emptied, for a later take().
    void give(std::vector<T>&& v) {
        v.clear();
        m_free.push_back(std::move(v));
    }

private:
    std::vector<std::vector<T>> m_free;
};

} // namespace sk
