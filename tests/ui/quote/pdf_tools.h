#pragma once
// Reading PDFs back as a person's tools do (poppler's pdftotext, pdffonts, pdfinfo, pdftoppm), and comparing
// pictures of pages drawn by different renderers.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace pdftools {

inline QString u8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A tool's standard output; empty when it fails or takes longer than a minute.
inline QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return QByteArray();
    }
    return tool.readAllStandardOutput();
}

// The text in content order (-raw), as UTF-8.
inline QString text(const QString& pdf) {
    return QString::fromUtf8(run(u8("pdftotext"), {u8("-raw"), u8("-enc"), u8("UTF-8"), pdf, u8("-")}));
}

inline QString withoutWhiteSpace(QString s) {
    static const QRegularExpression space(u8("\\s+"));
    return s.remove(space);
}

// Code points of the Kangxi and CJK radicals that broken text maps put in place of ideographs.
inline QString radicalsIn(const QString& s) {
    QString found;
    for (const QChar c : s) {
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) {
            found += c;
        }
    }
    return found;
}

struct Font {
    QString name; // without the subset tag
    QString type;
    bool embedded = false;
    bool hasToUnicode = false;
};

inline std::vector<Font> fonts(const QString& pdf) {
    std::vector<Font> out;
    const QStringList lines = QString::fromUtf8(run(u8("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    // name type [type …] encoding emb sub uni object ID
    static const QRegularExpression row(
        u8("^(\\S+)\\s+(.+?)\\s+(\\S+)\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    static const QRegularExpression subsetTag(u8("^[A-Z]{6}\\+"));
    for (const QString& line : lines.mid(2)) {
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        QString name = m.captured(1);
        name.remove(subsetTag);
        out.push_back({name, m.captured(2), m.captured(4) == u8("yes"), m.captured(6) == u8("yes")});
    }
    return out;
}

inline int pageCount(const QString& pdf) {
    static const QRegularExpression pages(u8("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(run(u8("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page `page` (from 1) drawn by poppler at `dpi`, in grey.
inline QImage pageImage(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString stem = dir.filePath(u8("page"));
    run(u8("pdftoppm"), {u8("-r"), QString::number(dpi), u8("-f"), QString::number(page), u8("-l"),
                         QString::number(page), u8("-gray"), u8("-singlefile"), u8("-png"), pdf, stem});
    return QImage(stem + u8(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Two renderers draw the same page with different edges; what must agree is where the ink is. A dark pixel
// of one picture counts as matched when the other has a dark pixel within `radius` pixels.
struct InkComparison {
    int inkA = 0;
    int inkB = 0;
    int unmatchedA = 0;
    int unmatchedB = 0;
    bool sameSize = false;
    double unmatchedShareA() const { return inkA ? double(unmatchedA) / inkA : 1.0; }
    double unmatchedShareB() const { return inkB ? double(unmatchedB) / inkB : 1.0; }
    QString describe() const {
        return QStringLiteral("ink %1 / %2, unmatched %3 / %4, same size %5")
            .arg(inkA)
            .arg(inkB)
            .arg(unmatchedA)
            .arg(unmatchedB)
            .arg(sameSize);
    }
};

inline InkComparison compareInk(const QImage& first, const QImage& second, int radius, int threshold = 128) {
    InkComparison result;
    const QImage a = first.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = second.convertToFormat(QImage::Format_Grayscale8);
    result.sameSize = a.size() == b.size() && !a.isNull();
    if (!result.sameSize) {
        return result;
    }
    auto dark = [threshold](const QImage& image, int x, int y) { return image.constScanLine(y)[x] < threshold; };
    auto near = [&](const QImage& image, int x, int y) {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() && dark(image, nx, ny)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (dark(a, x, y)) {
                ++result.inkA;
                result.unmatchedA += !near(b, x, y);
            }
            if (dark(b, x, y)) {
                ++result.inkB;
                result.unmatchedB += !near(a, x, y);
            }
        }
    }
    return result;
}

} // namespace pdftools
