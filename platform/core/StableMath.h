#pragma once
// Sine and powers of two that give the same bits on every build: the native and the browser builds'
// math libraries (and a compiler folding a call at build time) may round sin or pow differently in the
// last place, and a run that is replayed elsewhere must not drift by one bit. Everything here is done
// with additions, multiplications and exact rounding to integers in double precision, which IEEE 754
// fixes to the bit, and the result is rounded to float once. Accurate to well within a float's
// precision; for drawing and sound the library functions are just as good.

namespace sk::stable {

/// sin(x) for |x| up to about 1e6 (larger values give 0).
float sin(float x);
/// cos(x), as sin(x + pi/2).
float cos(float x);
/// 2 to the power x; 0 below -149 and +infinity above 128.
float exp2(float x);

} // namespace sk::stable
