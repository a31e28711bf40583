#pragma once
// A small adaptive binary range coder over bytes, with the previous byte as context: the compression
// of replay files. Input streams of replays are mostly repeats and small deltas, which it squeezes well
// without a library (the browser build has none). Only integer arithmetic, so every build agrees.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sk::replay {

/// Compresses `in`; the result decodes with decompress() given in.size().
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in);
/// Decompresses exactly `size` bytes; false when `in` ends too early or has bytes left over that a
/// compressor would not have written (a damaged or foreign stream).
bool decompress(std::span<const std::uint8_t> in, std::size_t size, std::vector<std::uint8_t>& out);

} // namespace sk::replay
