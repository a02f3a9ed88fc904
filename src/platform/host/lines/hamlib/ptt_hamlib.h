// PTT through hamlib's C API ("rig:MODEL:DEVICE"): the rig's own CAT
// command, rig model MODEL (as "rigctl -l" lists them) on DEVICE (a
// serial device, or HOST:PORT for a networked rig).
//
// A CAT exchange may take a good part of a second, and a rig that does
// not answer takes hamlib's time-outs and retries, so hamlib is never
// called on the terminal's thread. A worker thread owns the rig; the
// terminal leaves the state it wants in a mailbox and goes on, and the
// worker sets the rig's PTT to the latest state wanted, so a quick key and
// release never queue up. It opens the rig at once (a rig that does not
// answer is said early) and again whenever a command failed; trouble is
// said once on the message row and tried again about once a second while
// the rig's PTT is not known to be as wanted. While keyed, the worker asks
// the rig about once a second whether it still is: one that went away and
// came back (a restarted rigctld behind hamlib's network rig) is keyed
// again, and one that does not answer holds the sending until it does.
// The worker wakes the terminal's wait through an event descriptor when it
// has news.
//
// With CAT (OpenCat, or AlsoCat on the PTT's rig when --cat names the
// same one) the worker also reads the rig's dial and mode about every
// Cat::kPollUs, between PTT changes, and sends a frequency or mode asked
// for; a read that fails is said and the link made afresh, as for the PTT.
//
// The destructor releases, waiting for the worker up to kGoodbyeUs; the
// watchdog covers a terminal that dies, and a release the worker could
// not confirm, with a hamlib session of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/lines/ptt/cat.h"
#include "platform/host/lines/ptt/ptt.h"

namespace platform::host {

class HamlibPtt final : public Ptt, public Cat {
 public:
  static constexpr std::int64_t kRetryUs = 1000000;
  static constexpr std::int64_t kGoodbyeUs = 3000000;
  static constexpr std::int64_t kCheckUs = 1000000;  // a keyed rig is asked this often

  // Starts the watchdog and the worker; null with a reason in error when
  // hamlib has no such rig model. A rig that does not open is a notice.
  static std::unique_ptr<HamlibPtt> Open(int model, const std::string& device, std::string& error);
  // The rig for CAT alone: no watchdog, never keys.
  static std::unique_ptr<HamlibPtt> OpenCat(int model, const std::string& device, std::string& error);
  ~HamlibPtt() override;
  Cat* AlsoCat() override;
  std::int64_t DialHz() const override;
  std::string Mode() const override;
  void SetFrequency(std::int64_t hz) override;
  void SetMode(const std::string& mode) override;
  WaitMember& Member() override { return *this; }

  void Set(bool on) override;
  bool On() const override;
  bool Pending() const override;
  std::string TakeNotice() override;
  void AddPollFds(std::vector<pollfd>& fds) override;
  void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;

  // The watchdog's process id (for tests).
  pid_t WatchdogPid() const;

  struct Mailbox;  // shared by the terminal's side and the worker

 private:
  explicit HamlibPtt(std::shared_ptr<Mailbox> box);
  static std::unique_ptr<HamlibPtt> Start(int model, const std::string& device, bool keys,
                                          std::string& error);

  std::shared_ptr<Mailbox> box_;
  std::thread worker_;
};

}  // namespace platform::host
