// When received bytes are drawn: at once, or once a frame.
//
// A draw costs a write to the host terminal, and a look at the line a
// wake-up and a read. Bytes that stream in faster than the screen needs
// them (a packet controller's fast port, a file played down the line) are
// therefore paced: the line is left to gather until the next frame and
// then read and drawn in one go. Bytes that come one at a time, each only
// after the last is on the screen (a far end waiting for an echo), would
// look the same to a clock, so the pacer finds out by trying: after
// kProbeAfter bytes in a row that each came within a frame of the last
// draw, it holds the line for one frame; more than one byte gathered is a
// stream and stays paced, one byte or none goes back to drawing at once.
#pragma once

#include <cstdint>

namespace platform::host {

class LinePacer {
 public:
  // The screen is drawn at most this often while paced.
  static constexpr std::int64_t kFrameUs = 4000;
  // Quick bytes drawn at once in a row before a frame is held to see.
  static constexpr int kProbeAfter = 16;

  // True: hold the line until the next frame and draw at most once a frame.
  bool Paced() const { return paced_; }

  // After a look at the lines that found `gathered` new bytes. held: the
  // look ended a frame the line was held for; sinceDrawUs: how long ago
  // the screen was last drawn.
  void Looked(bool held, int gathered, std::int64_t sinceDrawUs) {
    if (held || paced_) {
      // A free look while paced (the loop was busy past the frame) stays
      // paced while bytes come.
      paced_ = held ? gathered > 1 : gathered > 0;
      quickLooks_ = 0;
      return;
    }
    if (gathered == 0) return;
    if (sinceDrawUs >= kFrameUs) {
      quickLooks_ = 0;
      return;
    }
    if (++quickLooks_ >= kProbeAfter) {
      paced_ = true;
      quickLooks_ = 0;
    }
  }

 private:
  bool paced_ = false;
  int quickLooks_ = 0;  // free looks in a row that found bytes within a frame of the last draw
};

}  // namespace platform::host
