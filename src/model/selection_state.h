#pragma once

#include "model/categories.h"

#include <QByteArray>

#include <array>

namespace velnor {

// Where a chosen part came from in the catalogue, so that a kept quote can find it again: the category is
// the entry's own, the model is PartChoice::modelText. GBK, byte for byte as the catalogue gave them.
struct PartIdentity {
    QByteArray brand;    // the brand list's text; empty for CPUs, which are listed by platform
    QByteArray platform; // motherboards and CPUs: the platform they were listed under; empty otherwise
    QByteArray picture;  // the catalogue's picture name (`tp`)

    bool isEmpty() const { return brand.isEmpty() && platform.isEmpty() && picture.isEmpty(); }
    friend bool operator==(const PartIdentity&, const PartIdentity&) = default;
};

// One category's choice, the three texts exactly as the main window shows them, and the part's identity.
struct PartChoice {
    PartChoice() = default;
    PartChoice(QByteArray model, QByteArray price, QByteArray warranty, PartIdentity identity = {})
        : modelText(std::move(model)), priceText(std::move(price)), warrantyText(std::move(warranty)),
          identity(std::move(identity)) {}

    QByteArray modelText;
    QByteArray priceText;
    QByteArray warrantyText;
    PartIdentity identity;

    bool isEmpty() const { return modelText.isEmpty() && priceText.isEmpty() && warrantyText.isEmpty(); }
    friend bool operator==(const PartChoice&, const PartChoice&) = default;
};

// What the quote editor is to list. One per program; GUI thread only (no lock).
class SelectionState {
public:
    // Without an identity the entry keeps none (a part typed in, or a caller that does not know it).
    void set(ComponentCategory category, const QByteArray& modelText, const QByteArray& priceText,
             const QByteArray& warrantyText, const PartIdentity& identity = {});
    void clear(ComponentCategory category);
    const PartChoice& get(ComponentCategory category) const;

private:
    std::array<PartChoice, kCategoryCount> m_choices;
};

// Texts the main window hands to the other two windows. One per program; GUI thread only.
struct SharedTexts {
    QByteArray statusTextForInfoPages;
    QByteArray statusTextForEditor;
    QByteArray windowTitle;
    QByteArray infoPageAddress;
};

} // namespace velnor
