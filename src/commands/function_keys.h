// The two layers of function keys. One table holds, for each key of each
// layer, the command it runs and how its label reads from the state; the
// label strip is worked out afresh from the state whenever it is drawn, so
// no command writes a label of its own.
//
// F1 switches the layer and F2 switches between receive and transmit in
// both layers. F3-F10 follow the active layer once the first layer switch
// has bound them.
#pragma once

#include <array>
#include <string>

namespace rtty {

struct Terminal;

enum class KeyLayer { First, Second };

struct FunctionKeys {
  KeyLayer layer = KeyLayer::Second;
  std::array<std::string, 21> KeyLabels{};  // 1..20 used, six characters each
  bool armed = false;                       // F1 and F2 run from the start-up arming on
  bool layerBound = false;                  // F3-F10 bound to the active layer
};

// Every label of both layers from the state: the direction and ART, UOS,
// printer copy, speed, line mode and pause. Cannot fail.
void RefreshKeyLabels(Terminal& t);
void SwitchKeyLayer(Terminal& t);
// Run the command bound to F1..F10 in the active layer.
void RunFunctionKey(Terminal& t, int key);
// Run every recorded function-key press, in order (a step boundary).
void RunPendingKeyCommands(Terminal& t);
void StartNewLine(Terminal& t);

}  // namespace rtty
