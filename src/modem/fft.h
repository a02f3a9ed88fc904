// An in-place radix-2 complex FFT of one fixed power-of-two size, for the
// tuning spectrum: one transform every tenth of a second or so, where a
// table of twiddles and a bit-reversal pass are all the speed needed.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace modem {

class Fft {
 public:
  explicit Fft(std::size_t size);  // size a power of two
  std::size_t size() const { return size_; }
  // Forward transform of data (size() values), in place.
  void Forward(std::span<std::complex<float>> data) const;

 private:
  std::size_t size_;
  std::vector<std::complex<float>> twiddles_;  // exp(-2 pi i k / size), k < size / 2
  std::vector<std::size_t> reversed_;
};

}  // namespace modem
