// The whole state of the terminal in one value, plus the machine it runs
// on. Every record has one instance for the run; operations are free
// functions taking Terminal&. A full restart is a fresh Terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "clock/stamps.h"
#include "commands/canned_messages.h"
#include "commands/function_keys.h"
#include "commands/receive_copies.h"
#include "commands/receive_file.h"
#include "commands/remote_control.h"
#include "commands/selcal.h"
#include "commands/transmit_file.h"
#include "config/settings.h"
#include "line/code_tables.h"
#include "line/receive_path.h"
#include "line/serial_line.h"
#include "line/transmit_path.h"
#include "line/tx_timeout.h"
#include "platform/platform.h"
#include "screen/display.h"
#include "screen/layout.h"
#include "screen/scrollback.h"

namespace rtty {

// Canned text waiting to be entered, one element a pass: bytes of text and
// marks (transmit_path.h).
struct InsertQueue {
  TransmitText text;
  bool active = false;
};

// The rig as far as the terminal knows it: the platform's CAT link read at
// every status refresh (ReadRig), and every contact logged takes it.
struct RigState {
  bool cat = false;              // a CAT link is set up
  std::int64_t dialHz = 0;       // the rig's dial; 0 while unknown
  std::string mode;              // the rig's mode ("USB", "RTTY", ...), as CAT read it or a logger named it
  std::int64_t frequencyHz = 0;  // the frequency a contact is logged on; 0 while unknown
  std::vector<std::string> modes;  // the modes a logger said the rig has
};

// The most typed characters held back while another source feeds the
// transmit path; more wait in the platform's keyboard queue.
inline constexpr std::size_t kKeyHoldLimit = 4096;

struct Terminal {
  explicit Terminal(platform::Platform& p) : io(&p) {}

  platform::Platform* io;

  // Start-up and main loop.
  std::string CommandTail;
  int ScreenWidth = 80;
  InsertQueue insertQueue;
  std::deque<char> KeyHoldQueue;  // never more than kKeyHoldLimit
  bool NewLineRequest = false;
  bool RestartRequest = false;
  bool FileOpenFailed = false;
  bool errorTrapOn = false;
  int passCounter = 0;
  bool passWaited = false;  // the last pass found nothing to do and waited
  bool parameterFileGiven = false;  // the file name came from the command tail or the prompt

  // Configuration.
  Settings settings;
  CodeTables codeTables;
  TransmitText StationId;  // with the IdMarker at its end

  // Screen.
  ScreenLayout layout;
  ScreenState screen;
  Scrollback scrollback;  // receive lines scrolled off, and looking back
  FunctionKeys keys;
  KeyLabelRefresh refreshKeyLabels = RefreshKeyLabels;  // the labels as the commands' state reads

  // Line.
  SerialLink serial;
  ReceiveState receive;
  TransmitBuffer buffer;
  LocalEcho localEcho = ProcessDecodedCharacter;  // sent characters shown as received
  TxTimeOut txTimeOut;

  // Operator functions.
  ReceiveFile receiveFile;
  PrinterCopy printer;
  TransmitFile transmitFile;
  Messages messages;
  SelcalState selcal;
  bool notAtKeys = false;
  RigState rig;
  RemoteLink remote;  // a logger that drives the terminal
  bool swapped = false;

  // Time.
  Calendar calendar;
  double ElapsedStart = 0;
};

// How the program ends: quit, fatal stop or a termination signal. Thrown
// to the top, where every file is closed and the line unkeyed.
struct ProgramEnd {
  int status = 0;
  std::string report;  // printed after the screen is cleared
};

}  // namespace rtty
