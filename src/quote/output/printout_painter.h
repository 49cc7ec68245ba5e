#pragma once

#include "quote/print_layout.h"

#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QString>

#include <vector>

class QPainter;

namespace velnor {

// The face printouts are drawn in. Its character map gives every glyph one code point only, so a PDF's text
// layer reads back as printed; faces that share glyphs between ideographs and radicals (Noto CJK) make
// PDF writers map 音 to ⾳. It covers all of GBK's ideographs, so none falls back to another face.
inline constexpr const char* kPrintoutFace = "WenQuanYi Micro Hei";

// The print style: the printout face, regular, upright, 15 pixels of a screen of this vertical resolution.
QFont printoutFont(double screenDpiY);

// The one painter path of every printout (printer, PDF, preview): each item's text at its place, in 0.1 mm
// from the painter's origin (the printable area's top-left corner), converted at the device's resolution.
// A text holding a line break goes on one text height plus two device dots lower. Empty texts draw nothing.
void paintPrintout(QPainter& painter, const std::vector<PrintItem>& items, const QFont& font);

// The printout as a one-page PDF on the given page (paper, orientation, margins), at `resolution` dots per
// inch, with `title` as the document's title.
QByteArray printoutPdf(const std::vector<PrintItem>& items, const QFont& font, const QPageLayout& page, int resolution,
                       const QString& title);

} // namespace velnor
