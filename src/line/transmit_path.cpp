#include "line/transmit_path.h"

#include "core/terminal.h"

namespace rtty {

void EnterCharacter(Terminal&, int) {}
void SendNextFromBuffer(Terminal& t) { t.buffer.readIndex = t.buffer.writeIndex; }
void SendCharacter(Terminal&, int) {}
void SendIdleCharacter(Terminal&) {}
void TogglePause(Terminal& t) { t.buffer.paused = !t.buffer.paused; }
void ToggleUnshiftOnSpace(Terminal& t) { t.settings.unshiftOnSpace = !t.settings.unshiftOnSpace; }
void DrawTransmitCursor(Terminal&) {}

}  // namespace rtty
