// Whether the PC as quoted shows a picture, from its board's and CPU's graphics marks and a graphics card.
#include "model/display_output.h"

#include <QTest>

using namespace velnor;

// Registers DisplayOutput with the meta-type system so it can serve as a QTest data column and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(DisplayOutput)

class TestDisplayOutput : public QObject {
    Q_OBJECT
private slots:
    void output_data();
    void output();
};

// Each row is one GraphicsChoice and the display outcome expected for it.
void TestDisplayOutput::output_data() {
    QTest::addColumn<GraphicsChoice>("choice");
    QTest::addColumn<DisplayOutput>("expected");
    // board chosen, board graphics, board connector, CPU chosen, CPU graphics, card chosen
    auto row = [](const char* name, GraphicsChoice c, DisplayOutput expected) { QTest::newRow(name) << c << expected; };
    // {} leaves all six flags false: nothing chosen yet, so the answer is not yet known.
    row("nothing chosen", {}, DisplayOutput::NotYetKnown);
    // With only one of board and CPU chosen and no graphics decided, the outcome stays unknown.
    row("board without graphics, no CPU yet", {true, false, false, false, false, false}, DisplayOutput::NotYetKnown);
    row("CPU without graphics, no board yet", {false, false, false, true, false, false}, DisplayOutput::NotYetKnown);
    row("neither has graphics", {true, false, true, true, false, false}, DisplayOutput::NoGraphics);
    // With no graphics anywhere, the answer is NoGraphics whether or not the board has a
    // connector; the connector matters only when the CPU has graphics.
    row("neither has graphics nor the board a connector", {true, false, false, true, false, false},
        DisplayOutput::NoGraphics);
    // A graphics card decides the answer as Shown, whatever the board and CPU lack.
    row("neither, but a card", {true, false, false, true, false, true}, DisplayOutput::Shown);
    row("a card alone", {false, false, false, false, false, true}, DisplayOutput::Shown);
    row("board graphics", {true, true, false, true, false, false}, DisplayOutput::Shown);
    row("board graphics, no CPU yet", {true, true, false, false, false, false}, DisplayOutput::Shown);
    row("CPU graphics on a board with a connector", {true, false, true, true, true, false}, DisplayOutput::Shown);
    // The only case giving NoBoardConnector: the CPU has graphics but the chosen board offers no
    // connector for them.
    row("CPU graphics on a board without a connector", {true, false, false, true, true, false},
        DisplayOutput::NoBoardConnector);
}

void TestDisplayOutput::output() {
    QFETCH(GraphicsChoice, choice);
    QFETCH(DisplayOutput, expected);
    QCOMPARE(displayOutput(choice), expected);
}

QTEST_APPLESS_MAIN(TestDisplayOutput)
#include "tst_display_output.moc"
