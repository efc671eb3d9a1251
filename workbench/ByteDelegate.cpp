#include "ByteDelegate.h"

#include "CardMapModel.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ostrel {

QWidget* ByteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && index.column() >= CardMapModel::kFirstByteColumn &&
        index.column() < CardMapModel::kTextColumn) {
        static const QRegularExpression hex(QStringLiteral("[0-9A-Fa-f]{1,2}"));
        line->setValidator(new QRegularExpressionValidator(hex, line));
        line->setMaxLength(2);
        line->setAccessibleName(tr("字节"));
    } else if (line) {
        line->setAccessibleName(tr("文本"));
    }
    return editor;
}

} // namespace ostrel
