// Every run-time choice of the terminal, with its built-in default.
//
// SetDefaults fills the record; the parameter file then changes fields by
// keyword. Fields keep the names the rest of the terminal uses; the comments
// name the parameter-file keyword that sets each one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line_frame.h"

namespace rtty {

enum class LineMode { ASCII, BAUDOT };
enum class ZuluMode { Off, Ask, Given };

// A speed in whole baud and its six-character key label.
struct SpeedEntry {
  int baud = 0;
  std::string label;  // exactly six characters
  bool operator==(const SpeedEntry&) const = default;
};

inline constexpr int kMaxSpeeds = 10;

struct Settings {
  std::string parameterFileName = "PARMS.RTY";
  float uartClock = static_cast<float>(platform::kHardwareUartClock);  // XTAL
  int comChannel = 1;           // COM2
  int portBase = 0x3F8;         // COMM, COM2
  bool askClock = true;         // TIME
  std::string timeType;         // TIME
  int rtsMode = 1;              // RTS, PACK
  int dtrMode = 1;              // DTR, PACK
  std::vector<SpeedEntry> baudotSpeeds;  // BAUD
  std::vector<SpeedEntry> asciiSpeeds;   // ASCI
  std::string baudotSelcal = "??????????";                  // BSEL
  std::string asciiSelcal = "??????????";                   // ASEL
  std::string baudotGroupSelcal = "\x19N\x19N\x19N";        // BGSL
  std::string asciiGroupSelcal = "QST";                     // AGSL
  std::string selcalEnd = "NNNN";                           // ESEL
  std::string groupSelcalEnd = "NNNN";                      // GESL
  std::string awayTrigger = "* CONNECTE";                   // NKEY
  int txForeground = 7, txBackground = 0;            // TXF, TXB, COLO
  int rxForeground = 7, rxBackground = 0;            // RXF, RXB, COLO
  int statusForeground = 0, statusBackground = 7;    // STSF, STSB, COLO
  int keysForeground = 0, keysBackground = 7;        // KEYF, KEYB, COLO
  int messageForeground = 0, messageBackground = 7;  // ERRF, ERRB, COLO
  int asciiLineControl = 0x3E;  // ALCR, PACK
  int rxLines = 11;             // RXLN
  bool idleFill = false;        // DIDL
  bool localEcho = false;       // ECHO
  std::string printerDevice = "LPT1:";  // LPT2, LPT3
  bool apostropheBell = false;  // QB
  bool literalCrLf = false;     // ART
  bool unshiftOnSpace = false;  // UOS
  bool handshake = false;       // HAND, PACK
  bool startTransmitting = false;  // XMIT, PACK
  ZuluMode zuluMode = ZuluMode::Off;  // ZULU
  int zuluOffset = 0;                 // ZULU
  bool sendPacketDate = false;        // PKDT
  std::string packetDateFormat = "DAY YYMODDHHMMSS";  // PDAT
  bool packetMode = false;            // PACK
  bool suppressLineFeed = false;      // SPLF
  LineMode mode = LineMode::BAUDOT;   // MODE, PACK
  bool blankLineLf = false;           // BLLF
  bool noBell = false;                // NOBP
  bool autoCr = false;                // ATCR, EURO
  int warnColumn = 57;                // WARN (file value + 1)
  int autoCrColumn = 65;              // LLEN (file value + 1)
  bool marsMode = false;              // MARS
  int marsEndChar = 60;               // NCHR
  std::string dateTimeFormat = "HH:MM:SS TMT    MONTH DD, YYYY";  // DTTM, ZULU, EURO
  bool european = false;              // EURO
  std::array<std::string, 11> fileKeyNames{};  // FILE, indices 1..10 used
  std::string adifFileName = "LOG.ADI";        // ADIF: the live ADIF log beside LOG.RTY

  // The speed list of a line mode.
  std::vector<SpeedEntry>& Speeds(LineMode m) { return m == LineMode::ASCII ? asciiSpeeds : baudotSpeeds; }
  const std::vector<SpeedEntry>& Speeds(LineMode m) const {
    return m == LineMode::ASCII ? asciiSpeeds : baudotSpeeds;
  }
};

std::vector<SpeedEntry> DefaultBaudotSpeeds();
std::vector<SpeedEntry> DefaultAsciiSpeeds();

// Every field to its default; the serial values come from port discovery.
void SetDefaults(Settings& settings, float machineClock, int com1Base);

}  // namespace rtty
