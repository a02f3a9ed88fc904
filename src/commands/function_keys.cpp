#include "commands/function_keys.h"

#include "clock/stamps.h"
#include "commands/canned_messages.h"
#include "commands/receive_file.h"
#include "commands/transmit_file.h"
#include "core/error_trap.h"
#include "core/terminal.h"
#include "line/receive_path.h"
#include "line/serial_line.h"
#include "line/transmit_path.h"
#include "screen/display.h"

namespace rtty {

namespace {

using Command = void (*)(Terminal&);

// F1..F10 of each layer; F1 and F2 are the same in both.
constexpr Command kFirstLayer[10] = {
    SwitchKeyLayer, SwitchDirection, ToggleReceiveFile, ToggleUnshiftOnSpace, AskQuit,
    TogglePrinterCopy, NextSpeed, NextLineMode, StartNewLine, ForceLetters,
};

void TxCq(Terminal& t) { QueueCannedFile(t, "CQ.RTY"); }
void TxRys(Terminal& t) { QueueCannedFile(t, "RYS.RTY"); }

constexpr Command kSecondLayer[10] = {
    SwitchKeyLayer, SwitchDirection, AskTransmitFile, TxCq, RequestRestart,
    TxRys, TogglePause, SendIdentification, AskCallSign, SendDateTimeStamp,
};

}  // namespace

void SetStartLabels(Terminal& t) {
  auto& l = t.keys.KeyLabels;
  l[1] = "KEYS  ";
  l[3] = "RX FLE";
  l[4] = t.settings.unshiftOnSpace ? "UOS ON" : "UOS OF";
  l[5] = "END   ";
  l[6] = "PRT OF";
  const auto& speeds = t.settings.Speeds(t.settings.mode);
  l[7] = speeds.empty() ? "      " : speeds.front().label;
  l[8] = t.settings.mode == LineMode::ASCII ? "ASCII " : "BAUDOT";
  l[9] = "NEW LN";
  l[10] = "LTRS  ";
  l[11] = "KEYS  ";
  l[13] = "TX FLE";
  l[14] = "TX CQ ";
  l[15] = "RESET ";
  l[16] = "TX RYS";
  l[17] = "PSE OF";
  l[18] = "TTY ID";
  l[19] = "QSO ID";
  l[20] = "DT&TM ";
}

void SwitchKeyLayer(Terminal& t) {
  t.keys.layer = t.keys.layer == KeyLayer::First ? KeyLayer::Second : KeyLayer::First;
  DrawKeyLabels(t);
  t.keys.layerBound = true;
}

void RunFunctionKey(Terminal& t, int key) {
  if (key < 1 || key > 10) return;
  if (key > 2 && !t.keys.layerBound) return;
  const Command* layer = t.keys.layer == KeyLayer::First ? kFirstLayer : kSecondLayer;
  layer[key - 1](t);
}

void RunPendingKeyCommands(Terminal& t) {
  while (t.io->FunctionKeyPending()) {
    const int key = t.io->NextFunctionKey();
    if (t.keys.armed) RunFunctionKey(t, key);
  }
}

void StartNewLine(Terminal& t) {
  ReceiveCopyNewLine(t);
  t.NewLineRequest = true;
}

}  // namespace rtty
