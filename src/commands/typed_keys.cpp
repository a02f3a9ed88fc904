/*
 * Passes a character through the entry rules and runs the stored-message command they return; on
 * None there is nothing more to do.
 */
#include "commands/typed_keys.h"

#include "commands/canned_messages.h"
#include "core/terminal.h"
#include "line/transmit_window.h"

namespace rtty {

void EnterTypedCharacter(Terminal& t, int c) {
  switch (EnterCharacter(t, c)) {
    case EntryCommand::None:
      return;
    case EntryCommand::InsertStoredMessage:
      InsertStoredMessage(t);
      return;
    case EntryCommand::AskStoredMessage:
      AskStoredMessage(t);
      return;
  }
}

}  // namespace rtty
