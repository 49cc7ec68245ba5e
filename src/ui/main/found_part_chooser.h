#pragma once

// Chooses a part the quick find found the way the user would by hand: its brand in the brand list, which
// loads that brand's models, then its row in the model list once they are in. GUI thread only.
//
// Loads are not awaited by callback: a list that starts a load is disabled until the load has ended (a
// brand list for its models, the platform list for the motherboard brands and the CPUs), so the chooser
// goes on whenever a list it waits for is enabled again.

#include "ui/main/choice_list_view.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

namespace velnor {

class FoundPartChooser : public QObject {
    Q_OBJECT
public:
    // Where one category's parts are chosen. `brands` is null for the CPUs, whose list a platform choice
    // fills; `platforms` (motherboards and CPUs) is waited for while a platform's parts load.
    struct Lists {
        ChoiceListView* brands = nullptr;
        ChoiceListView* models = nullptr;
        ChoiceListView* platforms = nullptr;
    };

    explicit FoundPartChooser(QObject* parent = nullptr);

    // Starts choosing the model row whose cells are `cells` (as the model list holds them), of `brand`.
    // Chooses at once what can be chosen at once; the rest follows the loads. A choice still pending is
    // given up. A choice the user makes meanwhile in one of the lists gives this one up.
    void choose(const Lists& lists, const QByteArray& brand, const QList<QByteArray>& cells);
    bool isPending() const { return m_pending; }

signals:
    // The model row is chosen (or was the current row already), or the choice was given up: the brand or
    // the row is not in its list, the user chose something else, or another choice took its place.
    void finished(bool chosen);
    // Right after finished(false) when the brand or the row is not in its list: the catalogue has changed
    // since the part was found.
    void notListed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void advance();
    void finish(bool chosen);
    void missing();
    int brandRow() const;
    int modelRow() const;

    QPointer<ChoiceListView> m_brands;
    QPointer<ChoiceListView> m_models;
    QPointer<ChoiceListView> m_platforms;
    QByteArray m_brand;
    QList<QByteArray> m_cells;
    bool m_pending = false;
    bool m_brandChosen = false;
    bool m_choosing = false; // our own chooseRow calls raise choice events too
    QList<QMetaObject::Connection> m_connections;
};

} // namespace velnor
