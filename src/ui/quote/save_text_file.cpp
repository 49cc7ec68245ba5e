#include "ui/quote/save_text_file.h"

#include "model/gbk.h"

#include <QFileInfo>
#include <QSaveFile>

namespace velnor {

bool saveTextFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    // Replacing by rename would ignore the file's own write protection. A file nobody may write is read-only
    // also for a user whom its mode does not stop (root).
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (info.exists() && (!info.isFile() || !info.isWritable() || !(info.permissions() & anyWrite))) {
        return false;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered: a short write (disk full, file size limit) shows in write()'s count; a buffered flush
    // would drop the rest silently and the commit would then replace the earlier file with a cut one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    if (file.write(bytes) != bytes.size() || file.size() != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString suggestedFileName(const std::optional<QuoteReference>& reference) {
    if (!reference || reference->number.isEmpty()) {
        return QString::fromUtf8("电脑配置单");
    }
    QString name = fromGbk(reference->number);
    const QString customer = fromGbk(reference->customerName).simplified();
    if (!customer.isEmpty()) {
        name += QLatin1Char(' ') + customer;
    }
    // Forbidden on the desktops' file systems (and a leading dot would hide the file).
    for (QChar& c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) {
            c = QLatin1Char('_');
        }
    }
    if (name.startsWith(QLatin1Char('.'))) {
        name[0] = QLatin1Char('_');
    }
    return name;
}

} // namespace velnor
