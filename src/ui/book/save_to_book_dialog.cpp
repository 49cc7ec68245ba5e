/*
 * Builds the save form from the book's suggested fields, turns the edited texts back into GBK and
 * hands them with the working quote to QuoteBook::save. The form starts from fieldsFor; fields()
 * checks that each trimmed text survives the GBK round trip; save() keeps the outcome, so a second
 * press does nothing once the book has accepted it. After a successful save the inputs and the
 * save button are disabled, Close takes Enter, and saved is emitted with the outcome.
 */
#include "ui/book/save_to_book_dialog.h"

#include "model/gbk.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QLineEdit* addField(QWidget* parent, QFormLayout* form, const char* label, const char* name, const QByteArray& value) {
    auto* edit = new QLineEdit(fromGbk(value), parent);
    edit->setObjectName(u(name));
    form->addRow(u(label), edit);
    return edit;
}

} // namespace

SaveToBookDialog::SaveToBookDialog(QuoteBook& book, WorkingQuote quote, QWidget* parent)
    : QDialog(parent), m_book(book), m_quote(std::move(quote)) {
    setObjectName(u("存入报价簿"));
    setWindowTitle(u("存入报价簿"));
    // A suggested validDays of zero or less falls back to kDefaultQuoteValidDays below.
    const CustomerFields start = book.fieldsFor(m_quote);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_name = addField(this, form, "客户：", "客户框", start.name);
    m_phone = addField(this, form, "电话：", "电话框", start.phone);
    m_note = addField(this, form, "备注：", "备注框", start.note);
    m_validDays = new QSpinBox(this);
    m_validDays->setObjectName(u("有效天数框"));
    // A suggested value outside 1 to 365 is clamped by the spin box.
    m_validDays->setRange(1, 365);
    m_validDays->setSuffix(u(" 天"));
    m_validDays->setValue(start.validDays > 0 ? start.validDays : kDefaultQuoteValidDays);
    form->addRow(u("有效期："), m_validDays);
    m_result = new QLabel(this);
    m_result->setObjectName(u("存入结果"));
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_result);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_save = new QPushButton(u("存入"), this);
    m_save->setObjectName(u("存入"));
    m_save->setDefault(true);
    m_close = new QPushButton(u("关闭"), this);
    m_close->setObjectName(u("关闭"));
    // Focusing Close does not make it take Enter from Save; Save stays the default until a save
    // succeeds.
    m_close->setAutoDefault(false);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    connect(m_save, &QPushButton::clicked, this, &SaveToBookDialog::save);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    m_name->setFocus();
}

// Each text is trimmed, encoded and decoded again. Any difference means a character with no GBK
// form, so nothing is returned rather than altered text being saved. Fields after the failing one
// are left unfilled.
std::optional<CustomerFields> SaveToBookDialog::fields() const {
    CustomerFields fields;
    fields.validDays = m_validDays->value();
    const std::pair<QLineEdit*, QByteArray*> texts[] = {
        {m_name, &fields.name}, {m_phone, &fields.phone}, {m_note, &fields.note}};
    for (const auto& [edit, field] : texts) {
        const QString text = edit->text().trimmed();
        *field = toGbk(text);
        if (fromGbk(*field) != text)
            return std::nullopt;
    }
    return fields;
}

void SaveToBookDialog::save() {
    // A failed save leaves m_outcome set but not saved, so the user can correct the fields and
    // press again.
    if (m_outcome && m_outcome->saved)
        return;
    const std::optional<CustomerFields> f = fields();
    if (!f) {
        m_result->setText(u("有字符无法保存（GBK 里没有），请改掉后再存"));
        return;
    }
    m_outcome = m_book.save(m_quote, *f);
    if (!m_outcome->saved) {
        m_result->setText(m_outcome->message);
        return;
    }
    // The checks run in order: inPlace wins over newRevision, and neither set means a new quote.
    QString what = m_outcome->inPlace       ? u("已更新草稿：")
                   : m_outcome->newRevision ? u("已存为新版本：")
                                            : u("已存入，单号：");
    m_result->setText(what + QString::fromLatin1(m_outcome->number));
    // Freezing the inputs keeps the shown fields equal to what was saved.
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_phone, m_note, m_validDays, m_save})
        w->setEnabled(false);
    m_close->setDefault(true);
    m_close->setFocus();
    emit saved(*m_outcome);
}

// The dialog keeps its own copy of the quote. open() returns at once, and WA_DeleteOnClose frees
// the dialog on close, so the returned pointer lasts only until then.
SaveToBookDialog* openSaveToBookDialog(QuoteBook& book, const WorkingQuote& quote, QWidget* parent) {
    auto* dialog = new SaveToBookDialog(book, quote, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace velnor
