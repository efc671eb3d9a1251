#pragma once

#include <QItemSelectionModel>

class QListWidget;

namespace ostrel {

// The selection of a sector list: once a row is current, exactly that row is selected, so the
// sector a command uses is always the one shown. Deselecting (Ctrl+click, Ctrl+Space, code)
// and clearing the current row are refused.
class SectorSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    using QItemSelectionModel::QItemSelectionModel;

    // Gives `list` this selection model in place of its own.
    static void install(QListWidget* list);

    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override;
    void select(const QItemSelection& selection, SelectionFlags command) override;
    void clearCurrentIndex() override;

    using QItemSelectionModel::select;
};

} // namespace ostrel
