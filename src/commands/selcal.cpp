/*
 * Flips selective calling and, when it goes on, asks on the status row where the copy goes. Both
 * destinations are cleared at each toggle, so only the latest answer sets them. The prompts use
 * the status row, so it and the cursor are put back afterwards.
 */
#include "commands/selcal.h"

#include "core/terminal.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

void SelcalToggle(Terminal& t) {
  SelcalState& s = t.selcal;
  s.on = !s.on;
  s.toDisk = false;
  s.toPrinter = false;
  if (!s.on) {
    ShowMessage(t, "SELCAL TURNED OFF");
    return;
  }
  SaveCursor(t);
  char choice = 0;
  for (;;) {
    choice = 0;  // a refused answer must not count as the choice of the next
    ClearStatusRow(t);
    const std::string answer = AskItem(t, "DO YOU WANT SELCAL DATA SENT TO DISK, PRINTER OR BOTH (D/P/B) ");
    if (answer.empty()) break;
    // Capitals to small letters the quick way.
    choice = static_cast<char>(answer[0] | 32);
    if (choice == 'p' || choice == 'b' || choice == 'd') break;
  }
  // Only an empty answer leaves choice at 0; the switch made on entry is then undone.
  if (choice == 0) {
    s.on = false;
  } else if (choice == 'p') {
    s.toPrinter = true;
    ShowMessage(t, "SELCAL SET TO PRINT");
  } else {
    ClearStatusRow(t);
    s.fileName = AskItem(t, "ENTER SELCAL FILENAME FOR RECEIVING ");
    s.toDisk = true;
    s.toPrinter = choice == 'b';
    ShowMessage(t, choice == 'b' ? "SELCAL SET TO PRINT AND DISK" : "SELCAL SET TO DISK");
  }
  RestoreStatusRow(t);
  RestoreCursor(t);
}

}  // namespace rtty
