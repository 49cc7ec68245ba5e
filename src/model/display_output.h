#pragma once

// Whether the PC as quoted can show a picture on a monitor, from the graphics marks of its board and CPU
// (catalogue columns zbjx, xkjk and cpujx) and whether a graphics card is chosen. Pure.

namespace velnor {

struct GraphicsChoice {
    bool boardChosen = false;
    bool boardGraphics = false;  // graphics built into the board (zbjx)
    bool boardConnector = false; // a display connector for the CPU's graphics (xkjk)
    bool cpuChosen = false;
    bool cpuGraphics = false; // graphics built into the CPU (cpujx)
    bool cardChosen = false;
};

enum class DisplayOutput {
    Shown,            // a card, the board's graphics, or the CPU's graphics on a board with a connector
    NotYetKnown,      // no card, and the board or the CPU not chosen yet
    NoGraphics,       // neither the board nor the CPU has graphics
    NoBoardConnector, // the CPU has graphics, but the board has no connector to show them
};

DisplayOutput displayOutput(const GraphicsChoice& choice);

} // namespace velnor
