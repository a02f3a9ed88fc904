// When received bytes are drawn: at once, or once a frame.
//
// A draw costs a write to the host terminal, and a look at the line a
// wake-up and a read. Bytes that stream in faster than the screen needs
// them (a packet controller's fast port, a file played down the line) are
// therefore paced: the line is left to gather until the next frame and
// then read and drawn in one go. A look that finds several new bytes at
// once shows a stream. Bytes that come one at a time, each within a frame
// of the last draw, may be a stream the loop keeps up with, or a far end
// that sends each only after the last is on the screen (it waits for an
// echo); a clock cannot tell them apart, so the pacer tries: after a run
// of such bytes it holds the line for one frame. More than one byte
// gathered is a stream and stays paced; one byte or none goes back to
// drawing at once, and the next try comes after a run twice as long (up to
// kProbeAfterMost), so that a waiting far end is seldom kept waiting. After
// a second without bytes the runs are short again.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform::host {

class LinePacer {
 public:
  // The screen is drawn at most this often while paced.
  static constexpr std::int64_t kFrameUs = 4000;
  // Quick bytes drawn at once in a row before a frame is held to see; the
  // run doubles after every try that found no stream, up to the most.
  static constexpr int kProbeAfter = 16;
  static constexpr int kProbeAfterMost = 1024;
  // A line this long without bytes starts over with short runs.
  static constexpr std::int64_t kQuietUs = 1000000;

  // True: hold the line until the next frame and draw at most once a frame.
  bool Paced() const { return paced_; }

  // After a look at the lines at nowUs that found `gathered` new bytes.
  // held: the look ended a frame the line was held for; sinceDrawUs: how
  // long ago the screen was last drawn.
  void Looked(bool held, int gathered, std::int64_t nowUs, std::int64_t sinceDrawUs) {
    if (gathered > 0) {
      if (nowUs - lastBytesUs_ >= kQuietUs) probeAfter_ = kProbeAfter;
      lastBytesUs_ = nowUs;
    }
    if (held || paced_) {
      // A free look while paced (the loop was busy past the frame) stays
      // paced while bytes come.
      const bool stream = held ? gathered > 1 : gathered > 0;
      if (stream) {
        probeAfter_ = kProbeAfter;
      } else if (held && trying_) {
        probeAfter_ = std::min(2 * probeAfter_, kProbeAfterMost);
      }
      paced_ = stream;
      trying_ = false;
      quickLooks_ = 0;
      return;
    }
    if (gathered == 0) return;
    if (sinceDrawUs >= kFrameUs) {
      quickLooks_ = 0;
      return;
    }
    if (gathered > 1 || ++quickLooks_ >= probeAfter_) {
      paced_ = true;
      trying_ = gathered == 1;
      quickLooks_ = 0;
    }
  }

 private:
  bool paced_ = false;
  bool trying_ = false;  // paced only to see whether the quick bytes stream
  int quickLooks_ = 0;   // free looks in a row that found one byte within a frame of the last draw
  int probeAfter_ = kProbeAfter;
  std::int64_t lastBytesUs_ = -kQuietUs;  // the last look that found bytes
};

}  // namespace platform::host
