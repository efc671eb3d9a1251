#include "ByteDelegate.h"

#include "CardMapModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ostrel {

namespace {

bool isByteColumn(int column)
{
    return column >= CardMapModel::kFirstByteColumn && column < CardMapModel::kTextColumn;
}

} // namespace

QWidget* ByteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && isByteColumn(index.column())) {
        static const QRegularExpression hex(QStringLiteral("[0-9A-Fa-f]{1,2}"));
        line->setValidator(new QRegularExpressionValidator(hex, line));
        line->setMaxLength(2);
        line->setAccessibleName(tr("字节"));
    } else if (line) {
        line->setAccessibleName(tr("文本"));
    }
    return editor;
}

QSize ByteDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isByteColumn(index.column())) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // A byte cell holds two hex digits or "--" in the view's one font, so each has the size of
    // the widest of them: measured once a font, rather than laid out again for each of a 4K's
    // 4096 cells whenever the header fits the columns to their contents.
    if (!m_byteSize.isValid() || option.font != m_byteFont) {
        QStyleOptionViewItem probe = option;
        initStyleOption(&probe, index);
        const QStyle* style = probe.widget ? probe.widget->style() : QApplication::style();
        QSize widest;
        for (int value = -1; value < 256; ++value) {
            probe.text = value < 0
                             ? QStringLiteral("--")
                             : QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
            widest = widest.expandedTo(
                style->sizeFromContents(QStyle::CT_ItemViewItem, &probe, QSize(), probe.widget));
        }
        m_byteFont = option.font;
        m_byteSize = widest;
    }
    return m_byteSize;
}

} // namespace ostrel
