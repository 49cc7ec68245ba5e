/*
 * Picks the toolkit's own translation catalogues for a locale and installs them into the
 * application, replacing any set installed earlier. toolkitTranslationFiles finds the files: none
 * for English, and Chinese as the fallback when the locale's own catalogue is missing.
 * installToolkitTranslations removes and deletes the previous translators, loads the new files
 * and, when the first file is a Chinese qtbase one, adds ChineseGaps for texts those catalogues
 * lack. Installed translators are held through QPointer, so any deleted elsewhere are skipped.
 */
#include "ui/common/toolkit_translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <vector>

namespace velnor {

namespace {

// "qt" pulls in qtbase (buttons, file, print and message dialogs) and the other modules' catalogues.
const char* const kCatalogues[] = {"qt", "qtwebengine"};

// The translators this file installed, so a later call can remove exactly those.
std::vector<QPointer<QTranslator>> g_installed;

// Texts Qt 6 moved to a context of their own that Debian's Chinese catalogues do not have yet: the file dialog
// showed "Folder" in its type column among Chinese texts.
class ChineseGaps : public QTranslator {
public:
    ChineseGaps(bool traditional, QObject* parent) : QTranslator(parent), m_traditional(traditional) {}
    bool isEmpty() const override { return false; }
    // Other contexts and unknown sources return an empty string, so the other installed
    // translators answer them.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static const struct {
            const char* source;
            const char* simplified;
            const char* traditional;
        } gaps[] = {{"Folder", "文件夹", "資料夾"},
                    {"File", "文件", "檔案"},
                    {"%1 File", "%1 文件", "%1 檔案"},
                    {"Drive", "驱动器", "磁碟機"}};
        for (const auto& gap : gaps) {
            if (qstrcmp(source, gap.source) == 0) {
                return QString::fromUtf8(m_traditional ? gap.traditional : gap.simplified);
            }
        }
        return {};
    }

private:
    bool m_traditional;
};

// "C" entries are skipped; the first real language decides. For example, {"C", "en-US"} is
// English, while {"zh-CN", "en"} is not.
bool isEnglish(const QLocale& locale) {
    for (const QString& name : locale.uiLanguages()) {
        const QLocale language(name);
        if (language.language() == QLocale::English) {
            return true;
        }
        if (language.language() != QLocale::C) {
            return false; // the first language the user named decides
        }
    }
    return false;
}

// The file of one catalogue for `locale`, else for Chinese; empty when neither exists.
QString catalogueFile(const char* catalogue, const QLocale& locale, const QString& folder) {
    const QString name = QString::fromLatin1(catalogue);
    // The user's locale is tried first, then simplified Chinese; a C locale is never probed.
    for (const QLocale& language : {locale, QLocale(QLocale::Chinese, QLocale::China)}) {
        QTranslator probe;
        if (language.language() != QLocale::C && probe.load(language, name, QStringLiteral("_"), folder)) {
            return probe.filePath();
        }
    }
    return {};
}

} // namespace

QStringList toolkitTranslationFiles(const QLocale& locale, const QString& folder) {
    if (isEnglish(locale)) {
        return {};
    }
    // An empty folder means the toolkit's installed translations path.
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    QStringList files;
    for (const char* catalogue : kCatalogues) {
        const QString file = catalogueFile(catalogue, locale, from);
        if (!file.isEmpty()) {
            files << file;
        }
    }
    return files;
}

void installToolkitTranslations(const QLocale& locale) {
    for (const QPointer<QTranslator>& translator : g_installed) {
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    g_installed.clear();
    const QStringList files = toolkitTranslationFiles(locale);
    for (const QString& file : files) {
        // Parented to the application; a file that fails to load is destroyed by the unique_ptr,
        // and only loaded translators are kept.
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (translator->load(file)) {
            QCoreApplication::installTranslator(translator.get());
            g_installed.emplace_back(translator.release());
        }
    }
    // Chinese is recognised from the first file's name. A _zh_TW file selects the traditional
    // texts, any other Chinese file the simplified ones. Installed last, it is searched before the
    // catalogues.
    if (!files.isEmpty() && QFileInfo(files.first()).fileName().startsWith(QLatin1String("qt_zh_"))) {
        const bool traditional = files.first().endsWith(QLatin1String("_zh_TW.qm"));
        auto* gaps = new ChineseGaps(traditional, QCoreApplication::instance());
        QCoreApplication::installTranslator(gaps);
        g_installed.emplace_back(gaps);
    }
}

} // namespace velnor
