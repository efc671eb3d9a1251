#include "SectorSelectionModel.h"

#include <QListWidget>

namespace ostrel {

void SectorSelectionModel::install(QListWidget* list)
{
    QItemSelectionModel* previous = list->selectionModel();
    list->setSelectionModel(new SectorSelectionModel(list->model(), list));
    delete previous;
}

void SectorSelectionModel::setCurrentIndex(const QModelIndex& index, SelectionFlags command)
{
    if (!index.isValid() && currentIndex().isValid()) {
        return;
    }
    // The selection follows the current row, however the view asked to move it.
    QItemSelectionModel::setCurrentIndex(index, index.isValid() ? ClearAndSelect : command);
}

void SectorSelectionModel::select(const QItemSelection& selection, SelectionFlags command)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    if (selectedIndexes() == QModelIndexList{current}) {
        return;
    }
    QItemSelectionModel::select(QItemSelection(current, current), ClearAndSelect);
}

void SectorSelectionModel::clearCurrentIndex()
{
    if (model() != nullptr && model()->rowCount() > 0) {
        return;
    }
    QItemSelectionModel::clearCurrentIndex();
}

} // namespace ostrel
