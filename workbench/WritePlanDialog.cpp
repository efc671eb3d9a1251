#include "WritePlanDialog.h"

#include "ConditionWords.h"
#include "ReasonWords.h"
#include "WrappedLabel.h"

#include "jobs/AccessRules.h"
#include "mifare/HexText.h"
#include "mifare/ManufacturerBlock.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ostrel {
namespace {

// A summary's lines wrap within this least width, which holds the dialog's title too.
constexpr int kLeastChars = 60;

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString bytesText(const jobs::CardImage& image, std::size_t block)
{
    if (block >= image.layout().blockCount()) {
        return QStringLiteral("--");
    }
    QStringList bytes;
    for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
        const auto byte = image.byte(block * mifare::kBlockSize + i);
        bytes << (byte ? QStringLiteral("%1").arg(*byte, 2, 16, QLatin1Char('0')).toUpper()
                       : QStringLiteral("--"));
    }
    return bytes.join(u' ');
}

QString newBytesText(const jobs::Block& data)
{
    QStringList bytes;
    for (const std::uint8_t byte : data) {
        bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return bytes.join(u' ');
}

// A new trailer in words: each access group's condition.
QString trailerWords(const jobs::Block& trailer)
{
    const jobs::Conditions conditions = jobs::conditionsOf(jobs::accessFieldIn(trailer));
    QStringList groups;
    for (std::size_t group = 0; group + 1 < conditions.size(); ++group) {
        groups << WritePlanDialog::tr("组%1 %2：%3")
                      .arg(group)
                      .arg(ConditionWords::digits(conditions[group]),
                           ConditionWords::dataBlock(conditions[group]));
    }
    groups << WritePlanDialog::tr("尾块 %1：%2")
                  .arg(ConditionWords::digits(conditions.back()),
                       ConditionWords::trailer(conditions.back()));
    return groups.join(u'\n');
}

QTableWidget* table(const QStringList& headers, QWidget* parent)
{
    auto* blocks = new QTableWidget(0, int(headers.size()), parent);
    blocks->setHorizontalHeaderLabels(headers);
    blocks->verticalHeader()->hide();
    blocks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    blocks->setWordWrap(true);
    return blocks;
}

} // namespace

WritePlanDialog::WritePlanDialog(const jobs::WritePlan& plan, const jobs::CardImage& current,
                                 QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("写卡计划"));
    auto* layout = new QVBoxLayout(this);
    const bool refused = plan.refused();
    m_summary = new WrappedLabel(kLeastChars, this);
    m_summary->setText(refused ? tr("计划被拒绝，什么都不会写入。")
                               : tr("将写入 %1 块；确认前什么都不会写入。").arg(plan.writes()));
    m_summary->setAccessibleName(tr("计划摘要"));
    layout->addWidget(m_summary);
    m_blocks = table({tr("块"), tr("步骤"), tr("原字节"), tr("新字节"), tr("说明")}, this);
    m_blocks->setAccessibleName(tr("计划的块"));
    const mifare::Layout& cardLayout = current.layout();
    for (const jobs::PlannedBlock& planned : plan.blocks) {
        if (planned.step == jobs::Step::Unchanged) {
            continue;
        }
        const int row = m_blocks->rowCount();
        m_blocks->insertRow(row);
        const bool write = planned.step == jobs::Step::Write;
        QString note = ReasonWords::note(planned);
        if (write && cardLayout.holdsBlock(planned.block) && cardLayout.isTrailer(planned.block)) {
            note +=
                (note.isEmpty() ? QString() : QStringLiteral("\n")) + trailerWords(planned.data);
        }
        m_blocks->setItem(row, 0, cell(QString::number(planned.block)));
        m_blocks->setItem(row, 1, cell(write ? tr("写入") : tr("跳过")));
        m_blocks->setItem(row, 2, cell(bytesText(current, planned.block)));
        m_blocks->setItem(row, 3, cell(write ? newBytesText(planned.data) : QString()));
        m_blocks->setItem(row, 4, cell(note));
    }
    m_blocks->resizeRowsToContents();
    layout->addWidget(m_blocks, 1);
    layout->addWidget(new QLabel(tr("拒绝的原因："), this));
    m_refusals = new QListWidget(this);
    m_refusals->setAccessibleName(tr("拒绝的原因"));
    // A reason is a sentence: it wraps rather than scrolls sideways.
    m_refusals->setWordWrap(true);
    for (std::size_t i = 0; i < plan.refusals.size(); ++i) {
        m_refusals->addItem(ReasonWords::refusal(plan, i));
    }
    layout->addWidget(m_refusals);
    auto* buttons = new QDialogButtonBox(this);
    m_write = buttons->addButton(tr("写入卡片"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(tr("取消"));
    m_write->setAccessibleName(m_write->text());
    cancel->setAccessibleName(cancel->text());
    m_write->setEnabled(!refused && plan.writes() > 0);
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(900, 520);
}

void WritePlanDialog::addClone(const QString& kind, const jobs::CardImage& current,
                               const jobs::Block& block0, const QString& way,
                               const QStringList& refusals)
{
    for (const QString& refusal : refusals) {
        m_refusals->addItem(refusal);
    }
    const bool refused = m_refusals->count() > 0;
    m_summary->setText(kind + QStringLiteral("\n") +
                       (refused ? tr("克隆被拒绝，什么都不会写入。")
                                : tr("块 0 连同其余块写入；确认前什么都不会写入。")));
    // The plan skips block 0, as every write does; the clone writes it, first.
    for (int row = m_blocks->rowCount() - 1; row >= 0; --row) {
        if (m_blocks->item(row, 0)->text() == QString::number(mifare::kManufacturerBlock)) {
            m_blocks->removeRow(row);
        }
    }
    m_blocks->insertRow(0);
    m_blocks->setItem(0, 0, cell(QString::number(mifare::kManufacturerBlock)));
    m_blocks->setItem(0, 1, cell(refused ? tr("拒绝") : tr("写入")));
    m_blocks->setItem(0, 2, cell(bytesText(current, mifare::kManufacturerBlock)));
    m_blocks->setItem(0, 3, cell(newBytesText(block0)));
    m_blocks->setItem(0, 4, cell(way));
    m_blocks->resizeRowsToContents();
    m_write->setText(tr("克隆"));
    m_write->setAccessibleName(m_write->text());
    m_write->setEnabled(!refused);
}

QString WriteReportDialog::outcomeWords(jobs::Outcome outcome)
{
    switch (outcome) {
    case jobs::Outcome::Written:
        return tr("已写入并校验");
    case jobs::Outcome::Unchanged:
        return tr("未变");
    case jobs::Outcome::Skipped:
        return tr("拒绝/跳过");
    case jobs::Outcome::Failed:
        return tr("失败");
    case jobs::Outcome::NotReached:
        return tr("未到达");
    }
    return {};
}

WriteReportDialog::WriteReportDialog(const jobs::WriteReport& report, const QString& summary,
                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("写卡报告"));
    auto* layout = new QVBoxLayout(this);
    auto* line = new WrappedLabel(kLeastChars, this);
    line->setText(summary);
    line->setAccessibleName(tr("报告摘要"));
    layout->addWidget(line);
    m_blocks = table({tr("块"), tr("结果"), tr("说明")}, this);
    m_blocks->setAccessibleName(tr("各块结果"));
    for (const jobs::BlockReport& block : report.blocks) {
        const int row = m_blocks->rowCount();
        m_blocks->insertRow(row);
        m_blocks->setItem(row, 0, cell(QString::number(block.block)));
        m_blocks->setItem(row, 1, cell(outcomeWords(block.outcome)));
        m_blocks->setItem(row, 2, cell(ReasonWords::of(block.reasons, block.detail)));
    }
    layout->addWidget(m_blocks, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 480);
}

} // namespace ostrel
