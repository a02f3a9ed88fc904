// The two layers of function keys: labels, the layer switch, the binding of
// F3-F10 per layer, and the commands that are only a toggle.
#pragma once

#include <array>
#include <string>

namespace rtty {

struct Terminal;

enum class KeyLayer { First, Second };

struct FunctionKeys {
  KeyLayer layer = KeyLayer::Second;
  std::array<std::string, 21> KeyLabels{};  // 1..20 used, six characters each
  bool armed = false;                       // F1 and F2 armed (start-up step 25)
  bool layerBound = false;                  // F3-F10 bound to the active layer
};

// Start texts of both layers (start-up step 19).
void SetStartLabels(Terminal& t);
void SwitchKeyLayer(Terminal& t);
// Run the command bound to F1..F10 in the active layer.
void RunFunctionKey(Terminal& t, int key);
// Run every recorded function-key press, in order (a step boundary).
void RunPendingKeyCommands(Terminal& t);
void StartNewLine(Terminal& t);

}  // namespace rtty
