/*
 * Decides in priority order: a visible source wins first, then a missing board or CPU leaves the
 * answer unknown, and only then are CPU graphics and the connector judged.
 */
#include "model/display_output.h"

namespace velnor {

DisplayOutput displayOutput(const GraphicsChoice& c) {
    if (c.cardChosen || (c.boardChosen && c.boardGraphics)) {
        return DisplayOutput::Shown;
    }
    if (!c.boardChosen || !c.cpuChosen) {
        return DisplayOutput::NotYetKnown;
    }
    if (!c.cpuGraphics) {
        return DisplayOutput::NoGraphics;
    }
    return c.boardConnector ? DisplayOutput::Shown : DisplayOutput::NoBoardConnector;
}

} // namespace velnor
