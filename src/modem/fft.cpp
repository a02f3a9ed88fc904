/*
 * Transforms complex samples in place, by decimation in time. The constructor works out the
 * twiddles and the bit-reversed indices once, so Forward computes no sines and allocates nothing.
 * Forward reorders the data, then joins sub-transforms of doubling length; the result is not
 * scaled.
 */
#include "modem/fft.h"

#include <bit>
#include <cassert>
#include <numbers>
#include <utility>

namespace modem {

Fft::Fft(std::size_t size) : size_(size), twiddles_(size / 2), reversed_(size) {
  assert(std::has_single_bit(size) && size >= 2);
  for (std::size_t k = 0; k < size / 2; ++k) {
    double angle = -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
    twiddles_[k] = std::complex<float>(std::polar(1.0, angle));
  }
  int bits = std::countr_zero(size);
  for (std::size_t i = 0; i < size; ++i) {
    std::size_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    reversed_[i] = r;
  }
}

void Fft::Forward(std::span<std::complex<float>> data) const {
  assert(data.size() == size_);
  for (std::size_t i = 0; i < size_; ++i) {
    // Each pair is swapped from its lower index alone; swapping from both would undo the
    // reordering.
    if (i < reversed_[i]) std::swap(data[i], data[reversed_[i]]);
  }
  for (std::size_t len = 2; len <= size_; len *= 2) {
    // The table is for the full size, so shorter butterflies skip through it: at size 8 and len 4
    // the stride is 2.
    std::size_t stride = size_ / len;
    for (std::size_t start = 0; start < size_; start += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Written out: std::complex's product checks for infinities.
        std::complex<float> w = twiddles_[k * stride];
        std::complex<float>& b = data[start + k + len / 2];
        std::complex<float>& a = data[start + k];
        float tr = w.real() * b.real() - w.imag() * b.imag();
        float ti = w.real() * b.imag() + w.imag() * b.real();
        b = {a.real() - tr, a.imag() - ti};
        a = {a.real() + tr, a.imag() + ti};
      }
    }
  }
}

}  // namespace modem
